#pragma once
// The "Rich" page: RTF shown as formatted text. Only a change of the text or
// its formatting counts as an edit, so browsing a value never rewrites it. The
// page writes its own RTF, so it edits only a value it would write the same
// (an empty one, or RTF it wrote itself); any other value (no RTF, or RTF with
// pictures, styles or words the page does not keep) is read-only here.

#include "ui/viewers/TextDBViewForm.h"

class QTextEdit;

class TSimpleRichDBViewForm : public TTextDBViewForm {
  Q_OBJECT

public:
  explicit TSimpleRichDBViewForm(QWidget *parent = nullptr);

  QString Caption() const override { return QStringLiteral("Rich"); }
  QString GetFileFilter() const override;
  void LoadFromFile() override;

  QTextEdit *RichMemo() const { return FMemo; }

protected:
  QString LoadEditor(const QByteArray &value) override;
  QByteArray EditorBytes() const override;
  void SetEditorReadOnly(bool readOnly) override;
  bool EditorModified() const override;
  void ClearEditorModified() override;
  void ClearEditor() override;

private:
  void LoadRtf(const QByteArray &value);

  QTextEdit *FMemo;
};
