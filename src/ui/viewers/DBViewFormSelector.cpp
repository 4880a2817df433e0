/*
 * Builds an editor's tabs from static tables of TViewerPage rows and picks the tab a value opens
 * on. RegisterForms walks Pages() in order, so a tab's index equals its row's index and PageOfKind
 * maps a kind straight to a tab. A viewer that fails to build leaves a hidden tab with a null
 * form. The blob selector turns the kind given by the free SelectFormByContent into a tab, first
 * checking that a picture really decodes, and clears a page's copy of the value when that page is
 * left.
 */
#include "ui/viewers/DBViewFormSelector.h"

#include "app/Log.h"
#include "ui/viewers/AlterImageDBViewForm.h"
#include "ui/viewers/BlobDBViewFormSelector.h"
#include "ui/viewers/HexDBViewForm.h"
#include "ui/viewers/HtmlDBViewForm.h"
#include "ui/viewers/MemoDBViewForm.h"
#include "ui/viewers/SimpleRichDBViewForm.h"
#include "ui/viewers/SynEditDBViewForm.h"

#include <QApplication>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>

namespace {

constexpr std::array<TViewerPage, 1> StringPages{{
    {TViewerKind::Text, NewViewForm<TMemoDBViewForm>, QStyle::SP_FileIcon},
}};

constexpr std::array<TViewerPage, 1> BinaryPages{{
    {TViewerKind::Hex, NewViewForm<TAlterBinaryHexDBViewForm>, QStyle::SP_DriveHDIcon},
}};

// PageOfKind returns the first row of a kind, and each kind appears once here.
constexpr std::array<TViewerPage, 7> BlobPages{{
    {TViewerKind::Text, NewViewForm<TMemoDBViewForm>, QStyle::SP_FileIcon},
    {TViewerKind::Rich, NewViewForm<TSimpleRichDBViewForm>, QStyle::SP_FileDialogDetailedView},
    {TViewerKind::Xml, NewViewForm<TXmlDBViewForm>, QStyle::SP_FileDialogContentsView},
    {TViewerKind::Html, NewViewForm<THtmlDBViewForm>, QStyle::SP_DriveNetIcon},
    {TViewerKind::Json, NewViewForm<TJsonDBViewForm>, QStyle::SP_FileDialogInfoView},
    {TViewerKind::Image, NewViewForm<TAlterImageDBViewForm>, QStyle::SP_DesktopIcon},
    {TViewerKind::Hex, NewViewForm<TAlterBlobHexDBViewForm>, QStyle::SP_DriveHDIcon},
}};

} // namespace

void TDBViewFormSelector::PageChanging(TDBViewForm *leaving) {
  if (leaving)
    leaving->SaveIfModified();
}

TDBViewForm *TDBViewFormSelector::ActiveViewForm() const {
  // With no tabs currentIndex is -1, and Form(-1) gives null through QList::value.
  return FPageControl ? Form(FPageControl->currentIndex()) : nullptr;
}

int TDBViewFormSelector::PageOfKind(TViewerKind kind) const {
  const std::span<const TViewerPage> pages = Pages();
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i].Kind == kind)
      return int(i);
  return -1;
}

void TDBViewFormSelector::RegisterForms() {
  for (const TViewerPage &page : Pages())
    AddViewForm(page);
  // SetActivePage blocks signals, so making the first page active emits no currentChanged.
  SetActivePage(0);
}

void TDBViewFormSelector::AddViewForm(const TViewerPage &page) {
  auto *sheet = new QWidget;
  const QIcon icon = QApplication::style()->standardIcon(page.Icon);
  // The tab is added before its viewer is built, so a failed build still takes its row's index.
  const int index = FPageControl->addTab(sheet, icon, QString());
  TDBViewForm *form = nullptr;
  try {
    form = page.Create(sheet);
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    form->setVisible(true);
    FPageControl->setTabText(index, form->Caption());
    sheet->setObjectName("tab" + form->Caption());
    FForms.append({form->Caption(), form});
  } catch (const std::exception &error) {
    // If it was built, the viewer belongs to the sheet; it is deleted before the tab is hidden.
    delete form;
    TLog::Global().Error(QStringLiteral("A page of the field editor could not be built: %1")
                             .arg(QString::fromUtf8(error.what())));
    FPageControl->setTabVisible(index, false);
    // The null entry keeps FForms aligned with the tabs.
    FForms.append({QString(), nullptr});
  }
}

void TDBViewFormSelector::SetActivePage(int index) {
  // With the blocker in place, the edit form's currentChanged handler does not run, so no page is
  // saved or cleared by this switch.
  const QSignalBlocker blocker(FPageControl);
  FPageControl->setCurrentIndex(index);
}

std::span<const TViewerPage> TStringDBViewFormSelector::Pages() const {
  return StringPages;
}

std::span<const TViewerPage> TBinaryDBViewFormSelector::Pages() const {
  return BinaryPages;
}

std::span<const TViewerPage> TBlobDBViewFormSelector::Pages() const {
  return BlobPages;
}

int TBlobDBViewFormSelector::DefaultFormIndex() const {
  const int page = PageOfKind(DefaultViewerKind);
  // The result is -1 when the Hex row's viewer failed to build.
  return Form(page) ? page : -1;
}

void TBlobDBViewFormSelector::SelectFormByContent() {
  const TFieldContent content = DataLink()->Content();
  TViewerKind kind = ::SelectFormByContent(content);
  // A picture whose header reads but whose data does not (cut off, damaged)
  // would show an empty page: it opens as any other bytes.
  if (TAlterImageDBViewForm *image = FormOfClass<TAlterImageDBViewForm>();
      kind == TViewerKind::Image && image) {
    // Only decoding tells whether the picture is whole. ClearView then drops the image page's
    // copy, so whichever page is shown later loads the value again.
    image->LoadFromDataLink(DataLink());
    if (!image->HasImage())
      kind = IsRtfContent(content) ? TViewerKind::Rich : DefaultViewerKind;
    image->ClearView();
  }
  const int index = PageOfKind(kind);
  // When the chosen kind's viewer failed to build, the default page is used instead.
  SetActivePage(Form(index) ? index : DefaultFormIndex());
}

void TBlobDBViewFormSelector::PageChanging(TDBViewForm *leaving) {
  // The edits are saved first, so they are taken from the page before its view is emptied.
  TDBViewFormSelector::PageChanging(leaving);
  if (leaving)
    leaving->ClearView();
}
