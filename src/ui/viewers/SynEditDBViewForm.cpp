#include "ui/viewers/SynEditDBViewForm.h"

#include "ui/toolkit/ControlUtils.h"

#include <QFontDatabase>
#include <QVBoxLayout>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

TSynEditDBViewForm::TSynEditDBViewForm(QWidget *parent, const QString &editorName,
                                       const QString &caption, const QString &filter,
                                       QsciLexer *lexer)
    : TDBViewForm(parent), FCaption(caption), FFilter(filter) {
  FEditor = Named(new QsciScintilla(this), editorName);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::Monospace);
  if (!QFontDatabase::hasFamily(font.family()))
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  lexer->setParent(FEditor);
  lexer->setDefaultFont(font);
  lexer->setFont(font);
  FEditor->setLexer(lexer);
  FEditor->setUtf8(true);
  FEditor->setMarginLineNumbers(0, true);
  FEditor->setMarginWidth(0, QStringLiteral("000000"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FEditor);
  connect(FEditor, &QsciScintilla::textChanged, this, [this] {
    if (!FLoading)
      SetModified(true);
  });
}

void TSynEditDBViewForm::ApplyToField() {
  if (ReadOnly())
    return;
  DataLink()->SetText(FEditor->text());
  SetModified(false);
}

void TSynEditDBViewForm::LoadFromDataLink(TFieldDataLink *link) {
  TDBViewForm::LoadFromDataLink(link);
  ReloadFromField();
  FEditor->setReadOnly(link->ReadOnly());
}

void TSynEditDBViewForm::ClearView() {
  FLoading = true;
  FEditor->clear();
  FLoading = false;
  SetModified(false);
}

void TSynEditDBViewForm::LoadFromFile() {
  if (LoadBlobFromFile())
    ReloadFromField();
}

void TSynEditDBViewForm::ReloadFromField() {
  FLoading = true;
  // The editor must be writable to take a new text.
  FEditor->setReadOnly(false);
  FEditor->setText(DataLink()->Text());
  FEditor->setReadOnly(DataLink()->ReadOnly());
  FLoading = false;
  SetModified(false);
}

TXmlDBViewForm::TXmlDBViewForm(QWidget *parent)
    : TSynEditDBViewForm(parent, "XmlSynEdit", "Xml", "Xml file (*.xml)|*.xml|All (*.*)|*.*",
                         Named(new QsciLexerXML, "SynXMLSyn1")) {}

TJsonDBViewForm::TJsonDBViewForm(QWidget *parent)
    : TSynEditDBViewForm(
          parent, "JsonSynEdit", "JSON",
          "Json file (*.js;*.json)|*.js;*.json|Text file (*.txt)|*.txt|All (*.*)|*.*",
          Named(new QsciLexerJavaScript, "synJS")) {}
