#include "ui/viewers/SimpleRichDBViewForm.h"

#include "platform/widgets/RtfReader.h"
#include "platform/widgets/RtfWriter.h"
#include "ui/toolkit/ControlUtils.h"

#include <QTextEdit>
#include <QVBoxLayout>

TSimpleRichDBViewForm::TSimpleRichDBViewForm(QWidget *parent) : TDBViewForm(parent) {
  FMemo = Named(new QTextEdit(this), "TheRichMemo");
  FMemo->setAcceptRichText(false);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FMemo);
  connect(FMemo->document(), &QTextDocument::contentsChanged, this, [this] {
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
  LoadRichText(*FMemo->document(), DataLink()->Bytes());
  FLoading = false;
  SetModified(false);
}
