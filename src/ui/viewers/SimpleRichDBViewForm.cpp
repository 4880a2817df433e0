#include "ui/viewers/SimpleRichDBViewForm.h"

#include "platform/widgets/RtfReader.h"
#include "platform/widgets/RtfWriter.h"
#include "platform/widgets/TextWrap.h"
#include "ui/toolkit/ControlUtils.h"

#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <memory>

TSimpleRichDBViewForm::TSimpleRichDBViewForm(QWidget *parent) : TDBViewForm(parent) {
  FMemo = Named(new QTextEdit(this), "TheRichMemo");
  FMemo->setAcceptRichText(false);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FMemo);
  WatchEdits(FMemo->document());
}

void TSimpleRichDBViewForm::WatchEdits(QTextDocument *document) {
  connect(document, &QTextDocument::contentsChanged, this, [this] {
    if (!FLoading)
      SetModified(true);
  });
}

QString TSimpleRichDBViewForm::GetFileFilter() const {
  return QStringLiteral("Rich text file (*.rtf)|*.rtf|Text file (*.txt)|*.txt|All (*.*)|*.*");
}

void TSimpleRichDBViewForm::ApplyToField() {
  if (ReadOnly())
    return;
  DataLink()->SetBytes(SaveRichText(*FMemo->document()));
  SetModified(false);
}

void TSimpleRichDBViewForm::LoadFromDataLink(TFieldDataLink *link) {
  TDBViewForm::LoadFromDataLink(link);
  LoadRtf();
  FMemo->setReadOnly(link->ReadOnly());
}

void TSimpleRichDBViewForm::ClearView() {
  FLoading = true;
  FMemo->clear();
  FLoading = false;
  SetModified(false);
}

void TSimpleRichDBViewForm::LoadFromFile() {
  // The field holds the file's own bytes; the page only shows them, so they
  // are not written again through the page's own RTF.
  if (LoadBlobFromFile())
    LoadRtf();
}

void TSimpleRichDBViewForm::LoadRtf() {
  FLoading = true;
  // Read into a document of its own, which nothing lays out meanwhile, and
  // handed to the editor whole: the editor lays it out once, and breaks its
  // lines in a way whose cost grows with the text alone.
  auto *document = new QTextDocument(this);
  document->setDefaultFont(FMemo->document()->defaultFont());
  LoadRichText(*document, DataLink()->Bytes());
  // The editor frees the document it made; the page frees those it made.
  QTextDocument *shown = FMemo->document();
  std::unique_ptr<QTextDocument> previous(shown->parent() == this ? shown : nullptr);
  // Emptied first, so that the new line breaking does not lay out the old
  // value again.
  shown->clear();
  FMemo->setWordWrapMode(LinearWrapMode(*document));
  FMemo->setDocument(document);
  WatchEdits(document);
  FLoading = false;
  SetModified(false);
}
