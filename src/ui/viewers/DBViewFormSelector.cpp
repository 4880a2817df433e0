#include "ui/viewers/DBViewFormSelector.h"

#include "app/Log.h"
#include "ui/viewers/AlterImageDBViewForm.h"
#include "ui/viewers/BlobDBViewFormSelector.h"
#include "ui/viewers/HexDBViewForm.h"
#include "ui/viewers/HtmlDBViewForm.h"
#include "ui/viewers/MemoDBViewForm.h"
#include "ui/viewers/SimpleRichDBViewForm.h"
#include "ui/viewers/SynEditDBViewForm.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

void TDBViewFormSelector::PageChanging(TDBViewForm *leaving) {
  if (leaving)
    leaving->SaveIfModified();
}

TDBViewForm *TDBViewFormSelector::ActiveViewForm() const {
  return FPageControl ? Form(FPageControl->currentIndex()) : nullptr;
}

void TDBViewFormSelector::AddViewForm(int imageIndex, const TCreateForm &create) {
  auto *sheet = new QWidget;
  const QIcon icon = FImages.value(imageIndex);
  const int index = FPageControl->addTab(sheet, icon, QString());
  TDBViewForm *form = nullptr;
  try {
    form = create(sheet);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    form->setVisible(true);
    FPageControl->setTabText(index, form->Caption());
    sheet->setObjectName("tab" + form->Caption());
    FForms.append({form->Caption(), form});
  } catch (const std::exception &error) {
    delete form;
    TLog::Global().Error(QStringLiteral("A page of the field editor could not be built: %1")
                             .arg(QString::fromUtf8(error.what())));
    FPageControl->setTabVisible(index, false);
    FForms.append({QString(), nullptr});
  }
}

void TDBViewFormSelector::SetActivePage(int index) {
  const QSignalBlocker blocker(FPageControl);
  FPageControl->setCurrentIndex(index);
}

void TStringDBViewFormSelector::RegisterForms() {
  AddViewForm<TMemoDBViewForm>(0);
  SetActivePage(0);
}

void TBinaryDBViewFormSelector::RegisterForms() {
  AddViewForm<TAlterBinaryHexDBViewForm>(5);
  SetActivePage(0);
}

int TBlobDBViewFormSelector::DefaultFormIndex() const {
  return IndexOfFormClass<TAlterBlobHexDBViewForm>();
}

void TBlobDBViewFormSelector::RegisterForms() {
  // In the order of TViewerKind, so a kind's position is its page.
  AddViewForm<TMemoDBViewForm>(0);
  AddViewForm<TSimpleRichDBViewForm>(1);
  AddViewForm<TXmlDBViewForm>(2);
  AddViewForm<THtmlDBViewForm>(3);
  AddViewForm<TJsonDBViewForm>(8);
  AddViewForm<TAlterImageDBViewForm>(4);
  AddViewForm<TAlterBlobHexDBViewForm>(5);
  SetActivePage(0);
}

void TBlobDBViewFormSelector::SelectFormByContent() {
  const TFieldContent content = DataLink()->Content();
  TViewerKind kind = ::SelectFormByContent(content);
  // A picture whose header reads but whose data does not (cut off, damaged)
  // would show an empty page: it opens as any other bytes.
  if (TAlterImageDBViewForm *image = FormOfClass<TAlterImageDBViewForm>();
      kind == TViewerKind::Image && image) {
    image->LoadFromDataLink(DataLink());
    if (!image->HasImage())
      kind = IsRtfContent(content) ? TViewerKind::Rich : DefaultViewerKind;
    image->ClearView();
  }
  const int index = static_cast<int>(kind);
  SetActivePage(Form(index) ? index : DefaultFormIndex());
}

void TBlobDBViewFormSelector::PageChanging(TDBViewForm *leaving) {
  TDBViewFormSelector::PageChanging(leaving);
  if (leaving)
    leaving->ClearView();
}
