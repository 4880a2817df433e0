#include "ui/viewers/SimpleRichDBViewForm.h"

#include "platform/widgets/RtfReader.h"
#include "platform/widgets/RtfWriter.h"
#include "platform/widgets/TextWrap.h"
#include "ui/toolkit/ControlUtils.h"

#include <QTextDocument>
#include <QTextEdit>
#include <memory>

TSimpleRichDBViewForm::TSimpleRichDBViewForm(QWidget *parent) : TTextDBViewForm(parent) {
  FMemo = Named(new QTextEdit(this), "TheRichMemo");
  FMemo->setAcceptRichText(false);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetEditor(FMemo);
}

QString TSimpleRichDBViewForm::GetFileFilter() const {
  return QStringLiteral("Rich text file (*.rtf)|*.rtf|Text file (*.txt)|*.txt|All (*.*)|*.*");
}

void TSimpleRichDBViewForm::LoadFromFile() {
  // The field holds the file's own bytes; the page only shows them, so they
  // are not written again through the page's own RTF.
  if (LoadBlobFromFile())
    LoadFromDataLink(DataLink());
}

QString TSimpleRichDBViewForm::LoadEditor(const QByteArray &value) {
  LoadRtf(value);
  if (value.isEmpty())
    return QString();
  // The page's own RTF starts so: any other value is not written back the
  // same, and needs no writing to tell.
  if (!value.startsWith("{\\rtf"))
    return QStringLiteral("it is not RTF");
  if (EditorBytes() == value)
    return QString();
  return QStringLiteral("it holds RTF that this page writes differently");
}

QByteArray TSimpleRichDBViewForm::EditorBytes() const {
  return SaveRichText(*FMemo->document());
}

void TSimpleRichDBViewForm::SetEditorReadOnly(bool readOnly) {
  FMemo->setReadOnly(readOnly);
}

bool TSimpleRichDBViewForm::EditorModified() const {
  return FMemo->document()->isModified();
}

void TSimpleRichDBViewForm::ClearEditorModified() {
  FMemo->document()->setModified(false);
}

void TSimpleRichDBViewForm::ClearEditor() {
  FMemo->clear();
}

void TSimpleRichDBViewForm::LoadRtf(const QByteArray &value) {
  // Read into a document of its own, which nothing lays out meanwhile, and
  // handed to the editor whole: the editor lays it out once, and breaks its
  // lines in a way whose cost grows with the text alone.
  auto *document = new QTextDocument(this);
  document->setDefaultFont(FMemo->document()->defaultFont());
  LoadRichText(*document, value);
  document->clearUndoRedoStacks();
  document->setModified(false);
  // The editor frees the document it made; the page frees those it made.
  QTextDocument *shown = FMemo->document();
  std::unique_ptr<QTextDocument> previous(shown->parent() == this ? shown : nullptr);
  // Emptied first, so that the new line breaking does not lay out the old
  // value again.
  shown->clear();
  FMemo->setWordWrapMode(LinearWrapMode(*document));
  FMemo->setDocument(document);
}
