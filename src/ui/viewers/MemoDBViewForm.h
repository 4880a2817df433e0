#pragma once
// The "Text" page: the value as plain text in an editable memo, with find and
// replace, and a font the user chooses once for every text page. An edit
// changes only what the user changed: the value's line ends stay as they are,
// and a value the memo cannot give back byte for byte (bytes that are not
// UTF-8 text) is shown read-only, with the reason above it.

#include "ui/viewers/TextDBViewForm.h"

#include <QColor>
#include <QTextDocument>

class QPlainTextEdit;
class TFindDialog;
class TTextLineEnds;

class TMemoDBViewForm : public TTextDBViewForm {
  Q_OBJECT

public:
  explicit TMemoDBViewForm(QWidget *parent = nullptr);

  QString Caption() const override { return QStringLiteral("Text"); }
  QString GetFileFilter() const override;
  void LoadFromDataLink(TFieldDataLink *link) override;
  void SaveToFile() override;
  void LoadFromFile() override;
  void ChangeFont() override;

  QPlainTextEdit *Memo() const { return FMemo; }

protected:
  QString LoadEditor(const QByteArray &value) override;
  QByteArray EditorBytes() const override;
  void SetEditorReadOnly(bool readOnly) override;
  bool EditorModified() const override;
  void ClearEditorModified() override;
  void ClearEditor() override;

private:
  void ApplyFont(const QFont &font, const QColor &color);
  void ShowFindDialog(bool replace);
  QTextDocument::FindFlags SearchFlags() const;
  bool FindNext();
  void ReplaceOne();
  void ReplaceAll();
  void TellNotFound() const;

  QPlainTextEdit *FMemo;
  TTextLineEnds *FLineEnds;
  QColor FColor;
  TFindDialog *FFindDialog = nullptr;
  TFindDialog *FReplaceDialog = nullptr;
  TFindDialog *FLastDialog = nullptr;
};
