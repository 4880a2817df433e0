/*
 * Base class for the highlighting pages built on QScintilla. TXmlDBViewForm and TJsonDBViewForm
 * pass in their caption, file filter and lexer; the constructor gives the lexer a fixed-width font
 * and turns on line numbers. LoadEditor puts the value's raw bytes into the editor through
 * Scintilla messages, and Shown reads them back directly from the editor's buffer. A value is
 * therefore editable only when those two match byte for byte. An event filter passes Esc past the
 * editor.
 */
#include "ui/viewers/SynEditDBViewForm.h"

#include "ui/toolkit/ControlUtils.h"
#include "ui/viewers/TextLineEnds.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

namespace {

// The value's most common line end sets the editor's mode for newly typed lines, and anything
// other than CR LF or a lone CR gives LF. For example, "a\r\nb\nc\r\n" has two CR LF and one LF,
// so it gives EolWindows.
QsciScintilla::EolMode EolModeOf(const QByteArray &lineEnd) {
  if (lineEnd == "\r\n")
    return QsciScintilla::EolWindows;
  return lineEnd == "\r" ? QsciScintilla::EolMac : QsciScintilla::EolUnix;
}

} // namespace

TSynEditDBViewForm::TSynEditDBViewForm(QWidget *parent, const QString &editorName,
                                       const QString &caption, const QString &filter,
                                       QsciLexer *lexer)
    : TTextDBViewForm(parent), FCaption(caption), FFilter(filter) {
  FEditor = Named(new QsciScintilla(this), editorName);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  if (!QFontDatabase::hasFamily(font.family()))
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The editor becomes the lexer's parent, so the lexer is freed together with the editor.
  lexer->setParent(FEditor);
  lexer->setDefaultFont(font);
  lexer->setFont(font);
  FEditor->setLexer(lexer);
  FEditor->setUtf8(true);
  FEditor->setMarginLineNumbers(0, true);
  // The line-number margin is sized to fit six digits.
  FEditor->setMarginWidth(0, QStringLiteral("000000"));
  FEditor->installEventFilter(this);
  SetEditor(FEditor);
}

bool TSynEditDBViewForm::eventFilter(QObject *watched, QEvent *event) {
  // Esc closes the window, as on every other page: the editor would keep it
  // for itself, so it passes the editor by, unaccepted, to the window.
  if (watched == FEditor && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
      static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
    event->ignore();
    return true;
  }
  return TTextDBViewForm::eventFilter(watched, event);
}

void TSynEditDBViewForm::LoadFromFile() {
  if (LoadBlobFromFile())
    LoadFromDataLink(DataLink());
}

QString TSynEditDBViewForm::LoadEditor(const QByteArray &value) {
  // Given with its length, so that a NUL does not end it.
  FEditor->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
  FEditor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                         static_cast<unsigned long>(value.size()), value.constData());
  FEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
  // Shown from its start, wherever the previous value was scrolled to.
  FEditor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
  FEditor->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 0UL);
  FEditor->setModified(false);
  // setEolMode applies only to line ends typed from now on; it does not convert the loaded text,
  // which keeps its own line ends.
  FEditor->setEolMode(EolModeOf(MostUsedLineEnd(value)));
  // An empty reason lets the page edit the value. Otherwise, TextNotKeptReason says whether the
  // value's bytes are not UTF-8 or the value holds characters that the editor changes.
  return Shown() == value ? QString() : TextNotKeptReason(value);
}

QByteArray TSynEditDBViewForm::EditorBytes() const {
  return Shown().toByteArray();
}

// The editor's own bytes, without a copy.
QByteArrayView TSynEditDBViewForm::Shown() const {
  // The returned view points into the editor's own buffer and is valid only until the editor's
  // text changes. EditorBytes copies it out immediately for that reason.
  const auto length = FEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  const auto *text = reinterpret_cast<const char *>(
      FEditor->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  return QByteArrayView(text, length);
}

void TSynEditDBViewForm::SetEditorReadOnly(bool readOnly) {
  FEditor->setReadOnly(readOnly);
}

bool TSynEditDBViewForm::EditorModified() const {
  return FEditor->isModified();
}

void TSynEditDBViewForm::ClearEditorModified() {
  FEditor->setModified(false);
}

void TSynEditDBViewForm::ClearEditor() {
  // The editor takes no change while it is read-only, not even this one.
  const bool readOnly = FEditor->isReadOnly();
  FEditor->setReadOnly(false);
  FEditor->clear();
  FEditor->setReadOnly(readOnly);
}

TXmlDBViewForm::TXmlDBViewForm(QWidget *parent)
    : TSynEditDBViewForm(parent, "XmlSynEdit", "Xml", "Xml file (*.xml)|*.xml|All (*.*)|*.*",
                         Named(new QsciLexerXML, "SynXMLSyn1")) {}

TJsonDBViewForm::TJsonDBViewForm(QWidget *parent)
    : TSynEditDBViewForm(
          parent, "JsonSynEdit", "JSON",
          "Json file (*.js;*.json)|*.js;*.json|Text file (*.txt)|*.txt|All (*.*)|*.*",
          Named(new QsciLexerJavaScript, "synJS")) {}
