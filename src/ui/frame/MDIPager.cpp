/*
 * Hosts each child window on its own tab page. AddForm builds the page, a layout and the window,
 * and adds the tab only once the window exists. The close-time checks find each page's window
 * through the first item of the page's layout, where AddForm put it, and ask it through
 * ICloseQuery. The tab popup records the clicked tab in FPopupTabIndex, and the Close and Rename
 * entries act on that index afterwards.
 */
#include "ui/frame/MDIPager.h"

#include "app/App.h"
#include "app/Log.h"
#include "app/Logger.h"
#include "app/WebHost.h"
#include "platform/core/Exception.h"
#include "ui/frame/TabRenameDlg.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QLayout>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// Inside a handler: the exception being handled is a lost connection.
bool ConnectionLostNow() {
  // Rethrows the exception being handled, so this may only be called inside a catch block; with no
  // exception being handled, a bare throw calls std::terminate.
  try {
    throw;
  } catch (const EQuenbyError &error) {
    return error.Kind() == TErrorKind::ConnectionLost;
  } catch (...) {
    return false;
  }
}

} // namespace

TMDIPager::TMDIPager(QWidget *owner, QTabWidget *pageControl)
    : FPageControl(pageControl), FPopupMenu(new QMenu(owner)), FRenameDlg(new TTabRenameDlg) {
  FPopupMenu->setObjectName(QStringLiteral("pmTabs"));
  FCloseItem = FPopupMenu->addAction(QStringLiteral("Close"));
  FCloseItem->setObjectName(QStringLiteral("CloseItem"));
  FRenameItem = FPopupMenu->addAction(QStringLiteral("Rename"));
  FRenameItem->setObjectName(QStringLiteral("RenameItem"));
  connect(FCloseItem, &QAction::triggered, this, Guarded([this] { CloseTab(); }));
  connect(FRenameItem, &QAction::triggered, this, Guarded([this] { RenameTab(); }));

  QTabBar *bar = FPageControl->tabBar();
  // With a custom policy the tab bar emits customContextMenuRequested with the click point in its
  // own coordinates, and PopupAt maps that point to a tab.
  bar->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(bar, &QWidget::customContextMenuRequested, this,
          Guarded([this](const QPoint &pos) { PopupAt(pos); }));
}

TMDIPager::~TMDIPager() {
  delete FRenameDlg;
}

QWidget *TMDIPager::AddForm(const TFormCreator &create, const QString &caption) {
  // The unique_ptr owns the page until addTab succeeds; any throw before then deletes the page
  // along with its layout and any window already parented to it.
  auto sheet = std::make_unique<QWidget>();
  try {
    // The counter also advances when the window later fails, so names may skip a number, as in
    // TabSheet0 then TabSheet2, but never repeat.
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(FNextSheetNumber++));
    auto *layout = new QVBoxLayout(sheet.get());
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget *form = create(sheet.get());
    if (!form)
      throw EQuenbyError(QStringLiteral("The window \"%1\" was not made.").arg(caption.trimmed()));
    // Windows of their own (main windows, dialogs) become plain children here.
    form->setParent(sheet.get(), Qt::Widget);
    layout->addWidget(form);
    const int index = FPageControl->addTab(sheet.get(), caption.trimmed());
    // addTab has made the tab widget the page's parent, so the unique_ptr gives up ownership.
    sheet.release();
    form->show();
    FPageControl->setCurrentIndex(index);
    return form;
  } catch (...) {
    const QString message = TApp::CurrentExceptionMessage();
    TLog::Global().Error(message);
    sheet.reset();
    // A window that needs the connection cannot be made once it is lost:
    // that is said as it is, never as a fault of the program.
    if (ConnectionLostNow()) {
      TMessages::ShowError(message);
      return nullptr;
    }
    TMessages::ShowError(QStringLiteral("Form create error, please send mail to ") +
                             GetSupportEmail() + QStringLiteral("!"),
                         QStringLiteral("System Error"));
    return nullptr;
  }
}

void TMDIPager::ActivatePage(int index) {
  FPageControl->setCurrentIndex(index);
}

int TMDIPager::GetPageCount() const {
  return FPageControl->count();
}

// Goes from the last index down because deleting a page removes its tab and shifts the later
// indices; with three tabs it deletes 2, then 1, then 0.
void TMDIPager::CloseAllPages() {
  for (int i = FPageControl->count() - 1; i >= 0; --i)
    delete FPageControl->widget(i);
}

bool TMDIPager::CanClosePage(int index) {
  QWidget *sheet = FPageControl->widget(index);
  // A page without a layout, an item or an ICloseQuery window counts as agreeing.
  QLayoutItem *item = sheet && sheet->layout() ? sheet->layout()->itemAt(0) : nullptr;
  auto *query = item ? dynamic_cast<ICloseQuery *>(item->widget()) : nullptr;
  if (!query)
    return true;
  FPageControl->setCurrentIndex(index);
  return query->CanClose();
}

bool TMDIPager::CanCloseAllPages() {
  for (int i = 0; i < FPageControl->count(); ++i)
    if (!CanClosePage(i))
      return false;
  return true;
}

// Goes from the last tab down so that deletions do not shift tabs still to be asked; with A, B, C
// where only B refuses, C and A go and the result is 1.
int TMDIPager::CloseAgreeingPages() {
  for (int i = FPageControl->count() - 1; i >= 0; --i)
    if (CanClosePage(i))
      delete FPageControl->widget(i);
  return FPageControl->count();
}

void TMDIPager::PopupAt(const QPoint &pos) {
  QTabBar *bar = FPageControl->tabBar();
  // tabAt gives -1 off every tab; the menu still opens, with both entries disabled.
  FPopupTabIndex = bar->tabAt(pos);
  if (FPopupTabIndex >= 0)
    FPageControl->setCurrentIndex(FPopupTabIndex);
  FCloseItem->setEnabled(PopupTabExists());
  FRenameItem->setEnabled(PopupTabExists());
  FPopupMenu->popup(bar->mapToGlobal(pos));
}

bool TMDIPager::PopupTabExists() const {
  return FPopupTabIndex >= 0 && FPopupTabIndex < FPageControl->count();
}

void TMDIPager::RenameTab() {
  if (!PopupTabExists())
    return;
  const int index = FPopupTabIndex;
  FRenameDlg->SetCurrentName(FPageControl->tabText(index));
  FRenameDlg->ResetOK();
  FRenameDlg->exec();
  // A blank or whitespace-only name leaves the text as it was; any other name is used as typed,
  // without trimming.
  const QString name = FRenameDlg->NewName();
  // The tab may have gone while the dialog was up.
  if (FRenameDlg->OK() && !name.trimmed().isEmpty() && index < FPageControl->count())
    FPageControl->setTabText(index, name);
}

void TMDIPager::CloseTab() {
  const int index = FPopupTabIndex;
  // Cleared before closing so that a later trigger with no new popup closes nothing.
  FPopupTabIndex = -1;
  if (index >= 0 && index < FPageControl->count() && CanClosePage(index))
    delete FPageControl->widget(index);
}
