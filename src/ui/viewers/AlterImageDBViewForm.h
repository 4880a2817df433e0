#pragma once
// The "Image" page: the value as a picture with zoom and fit. A picture
// loaded from a file is stored as the file's own bytes, so a JPEG keeps its
// quality and a format the program only reads can still be stored.

#include "ui/viewers/DBViewForm.h"

class QLabel;
class TImageBox;

class TAlterImageDBViewForm : public TDBViewForm {
  Q_OBJECT

public:
  explicit TAlterImageDBViewForm(QWidget *parent = nullptr);

  QString Caption() const override { return QStringLiteral("Image"); }
  void ApplyToField() override;
  void LoadFromDataLink(TFieldDataLink *link) override;
  void ClearView() override;
  void SaveToFile() override;
  void LoadFromFile() override;
  std::optional<qint64> PendingValueSize() const override;

  TImageBox *ImageBox() const { return FImageBox; }
  // The last load produced a picture.
  bool HasImage() const { return FHasImage; }

private:
  void ResetFit();
  static QString PictureFilter();

  TImageBox *FImageBox;
  QLabel *FNotRead;
  bool FHasImage = false;
};
