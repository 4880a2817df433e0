#pragma once
// The "Xml" and "JSON" pages: the value as text in a highlighting editor. The
// editor holds the value's own bytes (a NUL, a byte that is no UTF-8, a line
// end of any kind), so typing changes only what was typed; a file loaded into
// a bytea value is shown as it is and stays the file's own bytes.

#include "ui/viewers/TextDBViewForm.h"

#include <QByteArrayView>

class QsciLexer;
class QsciScintilla;

class TSynEditDBViewForm : public TTextDBViewForm {
  Q_OBJECT

public:
  QString Caption() const override { return FCaption; }
  QString GetFileFilter() const override { return FFilter; }
  void LoadFromFile() override;

  QsciScintilla *Editor() const { return FEditor; }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  TSynEditDBViewForm(QWidget *parent, const QString &editorName, const QString &caption,
                     const QString &filter, QsciLexer *lexer);

  QString LoadEditor(const QByteArray &value) override;
  QByteArray EditorBytes() const override;
  void SetEditorReadOnly(bool readOnly) override;
  bool EditorModified() const override;
  void ClearEditorModified() override;
  void ClearEditor() override;

private:
  QByteArrayView Shown() const;

  QsciScintilla *FEditor;
  QString FCaption;
  QString FFilter;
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
