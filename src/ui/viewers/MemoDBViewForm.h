#pragma once
// The "Text" page: the value as plain text in an editable memo, with find and
// replace, and a font the user chooses once for every text page. An edit
// changes only what the user changed: the value's line ends stay as they are,
// and a value the memo cannot give back byte for byte (bytes that are not
// UTF-8 text) is shown read-only, with the reason above it.

#include "ui/viewers/DBViewForm.h"

#include <QColor>
#include <QTextDocument>

class QLabel;
class QPlainTextEdit;
class TFindDialog;
class TTextLineEnds;

class TMemoDBViewForm : public TDBViewForm {
  Q_OBJECT

public:
  explicit TMemoDBViewForm(QWidget *parent = nullptr);

  QString Caption() const override { return QStringLiteral("Text"); }
  QString GetFileFilter() const override;
  bool IsModified() const override;
  void ApplyToField() override;
  void LoadFromDataLink(TFieldDataLink *link) override;
  void ClearView() override;
  void SaveToFile() override;
  void LoadFromFile() override;
  void ChangeFont() override;

  QPlainTextEdit *Memo() const { return FMemo; }

private:
  // The field can be changed and the memo gives back the value it shows.
  bool Editable() const { return !ReadOnly() && FShownExactly; }
  void ApplyFont(const QFont &font, const QColor &color);
  void ShowFindDialog(bool replace);
  QTextDocument::FindFlags SearchFlags() const;
  bool FindNext();
  void ReplaceOne();
  void ReplaceAll();
  void TellNotFound() const;

  QPlainTextEdit *FMemo;
  QLabel *FReadOnlyReason;
  TTextLineEnds *FLineEnds;
  bool FShownExactly = true;
  QColor FColor;
  TFindDialog *FFindDialog = nullptr;
  TFindDialog *FReplaceDialog = nullptr;
  TFindDialog *FLastDialog = nullptr;
};
