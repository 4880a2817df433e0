#pragma once
// The "Xml" and "JSON" pages: the value as text in a highlighting editor.
// Typing counts as an edit; a file loaded into the field is shown as it is
// and stays the file's own bytes.

#include "ui/viewers/DBViewForm.h"

class QsciLexer;
class QsciScintilla;

class TSynEditDBViewForm : public TDBViewForm {
  Q_OBJECT

public:
  QString Caption() const override { return FCaption; }
  QString GetFileFilter() const override { return FFilter; }
  void ApplyToField() override;
  void LoadFromDataLink(TFieldDataLink *link) override;
  void ClearView() override;
  void LoadFromFile() override;

  QsciScintilla *Editor() const { return FEditor; }

protected:
  TSynEditDBViewForm(QWidget *parent, const QString &editorName, const QString &caption,
                     const QString &filter, QsciLexer *lexer);

private:
  void ReloadFromField();

  QsciScintilla *FEditor;
  QString FCaption;
  QString FFilter;
  bool FLoading = false;
};

class TXmlDBViewForm : public TSynEditDBViewForm {
  Q_OBJECT
public:
  explicit TXmlDBViewForm(QWidget *parent = nullptr);
};

class TJsonDBViewForm : public TSynEditDBViewForm {
  Q_OBJECT
public:
  explicit TJsonDBViewForm(QWidget *parent = nullptr);
};
