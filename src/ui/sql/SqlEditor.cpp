/*
 * Builds a named QScintilla editor whose SQL lexer uses 10-point Courier New, or another
 * fixed-pitch font, with UTF-8 text and CRLF line ends.
 */
#include "ui/sql/SqlEditor.h"

#include "ui/toolkit/ControlUtils.h"

#include <QFont>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

QsciScintilla *NewSqlEditor(QWidget *parent, const QString &name, bool readOnly) {
  auto *editor = Named(new QsciScintilla(parent), name);
  QFont font(QStringLiteral("Courier New"), 10);
  font.setStyleHint(QFont::TypeWriter);
  auto *lexer = new QsciLexerSQL(editor);
  lexer->setDefaultFont(font);
  lexer->setFont(font);
  editor->setLexer(lexer);
  editor->setUtf8(true);
  editor->setEolMode(QsciScintilla::EolWindows);
  editor->setReadOnly(readOnly);
  return editor;
}
