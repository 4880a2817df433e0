#pragma once
// The "Image" page: the value as a picture with zoom and fit. A file loaded
// is stored as every page stores it: a bytea value takes the file's own
// bytes, so a JPEG keeps its quality and a format the program only reads can
// still be stored; a text column takes the file as an import does. The page
// then shows the value, or says why it is no picture.

#include "ui/viewers/DBViewForm.h"

class QLabel;
class TImageBox;

class TAlterImageDBViewForm : public TDBViewForm {
  Q_OBJECT

public:
  explicit TAlterImageDBViewForm(QWidget *parent = nullptr);

  QString Caption() const override { return QStringLiteral("Image"); }
  void LoadFromDataLink(TFieldDataLink *link) override;
  void ClearView() override;
  void SaveToFile() override;
  void LoadFromFile() override;

  TImageBox *ImageBox() const { return FImageBox; }
  // The value shown is a picture.
  bool HasImage() const { return FHasImage; }

private:
  void ResetFit();
  // Shows the field's value; why it is no picture, or empty when it is one.
  QString ShowFieldValue();
  static QString PictureFilter();

  TImageBox *FImageBox;
  QLabel *FNotRead;
  bool FHasImage = false;
};
