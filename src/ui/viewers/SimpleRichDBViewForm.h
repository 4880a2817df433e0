#pragma once
// The "Rich" page: RTF shown as formatted text. Only a change of the text or
// its formatting counts as an edit, so browsing a value never rewrites it.

#include "ui/viewers/DBViewForm.h"

class QTextDocument;
class QTextEdit;

class TSimpleRichDBViewForm : public TDBViewForm {
  Q_OBJECT

public:
  explicit TSimpleRichDBViewForm(QWidget *parent = nullptr);

  QString Caption() const override { return QStringLiteral("Rich"); }
  QString GetFileFilter() const override;
  void ApplyToField() override;
  void LoadFromDataLink(TFieldDataLink *link) override;
  void ClearView() override;
  void LoadFromFile() override;

  QTextEdit *RichMemo() const { return FMemo; }

private:
  void LoadRtf();
  void WatchEdits(QTextDocument *document);

  QTextEdit *FMemo;
  bool FLoading = false;
};
