#pragma once
// The "Text" page: the value as plain text in an editable memo, with find and
// replace, and a font the user chooses once for every text page.

#include "ui/viewers/DBViewForm.h"

#include <QColor>
#include <QTextDocument>

class QPlainTextEdit;
class TFindDialog;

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
  void ApplyFont(const QFont &font, const QColor &color);
  void ShowFindDialog(bool replace);
  QTextDocument::FindFlags SearchFlags() const;
  bool FindNext();
  void ReplaceOne();
  void ReplaceAll();
  void TellNotFound() const;

  QPlainTextEdit *FMemo;
  QColor FColor;
  TFindDialog *FFindDialog = nullptr;
  TFindDialog *FReplaceDialog = nullptr;
  TFindDialog *FLastDialog = nullptr;
};
