#include "ui/viewers/FieldEditForm.h"

#include "app/Log.h"
#include "platform/data/PgActivity.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QKeyEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

TFieldEditForm::TFieldEditForm(QWidget *parent) : QDialog(parent) {}

void TFieldEditForm::SetSelector(TDBViewFormSelector *selector) {
  FSelector = selector;
  selector->SetPageControl(FPageControl);
  selector->RegisterForms();
  FShownForm = selector->ActiveViewForm();
}

void TFieldEditForm::SetPriorAction(QAction *action) {
  FPriorAction = action;
  connect(action, &QAction::triggered, this, Guarded([this] { PriorExecute(); }));
}

void TFieldEditForm::SetNextAction(QAction *action) {
  FNextAction = action;
  connect(action, &QAction::triggered, this, Guarded([this] { NextExecute(); }));
}

void TFieldEditForm::SetPageControl(QTabWidget *pageControl) {
  FPageControl = pageControl;
  connect(pageControl, &QTabWidget::currentChanged, this, Guarded([this] { PageControlChange(); }));
}

void TFieldEditForm::HideTabs() {
  FPageControl->tabBar()->hide();
}

TDBViewForm *TFieldEditForm::ActiveViewForm() const {
  return FSelector ? FSelector->ActiveViewForm() : nullptr;
}

bool TFieldEditForm::Execute() {
  if (!FDataLink || !FDataLink->DataSource())
    return false;
  // The value is read before the window shows: meanwhile the window the cell
  // was opened from waits, and its Stop ends the read.
  TApp::Guard([this] { FormShow(); });
  exec();
  TDBViewForm *viewer = ActiveViewForm();
  try {
    if (viewer)
      viewer->SaveIfModified();
    ConfirmSave();
  } catch (...) {
    if (viewer)
      viewer->ClearView();
    throw;
  }
  if (viewer)
    viewer->ClearView();
  return true;
}

void TFieldEditForm::keyPressEvent(QKeyEvent *event) {
  // An Esc held down since before the window opened repeats into it the
  // moment it takes the focus, and would close it unseen: only a press of
  // its own closes the window.
  if (event->key() == Qt::Key_Escape && event->isAutoRepeat()) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFieldEditForm::reject() {
  // Esc or closing the window while the next row's value is being read is
  // Stop: the window stays, with that value shown as not read.
  if (TPgActivity::Instance().Busy()) {
    TPgActivity::Instance().StopAll();
    return;
  }
  QDialog::reject();
}

void TFieldEditForm::FormShow() {
  if (!FDataLink || !FDataLink->DataSource())
    return;
  // An edit without changes is left; values already typed into the row's
  // other cells stay pending, shown and asked about on closing, never dropped.
  TPgDataSet *dataSet = FDataLink->DataSource();
  if (!dataSet->Modified())
    dataSet->Cancel();
  UpdateCaption();
  UpdateActions();
}

void TFieldEditForm::UpdateCaption() {
  FCurrentRecNo = FDataLink->RecNo();
  // The cell's own caption from the start, never the last cell's while its
  // value is read; again after the read, which may leave the field read-only.
  ShowCaption();
  RefreshViews();
  ShowCaption();
}

void TFieldEditForm::ShowCaption() {
  QString caption = QStringLiteral("Column: ") + FDataLink->FieldName();
  if (FDataLink->ReadOnly())
    caption += QStringLiteral("  (ReadOnly)");
  setWindowTitle(caption);
}

void TFieldEditForm::UpdateActions() {
  const TPgDataSet *dataSet = FDataLink->DataSource();
  if (FPriorAction)
    FPriorAction->setEnabled(dataSet && !dataSet->Bof() && dataSet->RecNo() > 0);
  if (FNextAction)
    FNextAction->setEnabled(dataSet && !dataSet->Eof());
}

void TFieldEditForm::RefreshViews() {
  if (TDBViewForm *viewer = ActiveViewForm())
    viewer->ClearView();
  const bool triedBefore = FDataLink->ReadFailure().has_value();
  // A value not read says nothing about which page fits it: the page in
  // front stays, showing why it is empty.
  const bool read = ReadWithControlsOff();
  if (read)
    FSelector->SelectFormByContent();
  FShownForm = ActiveViewForm();
  if (FShownForm)
    FShownForm->LoadFromDataLink(FDataLink);
  BindSearchActions();
  ShowValueInfo();
  update();
  if (!read && !triedBefore)
    TellReadFailure();
}

bool TFieldEditForm::ReadWithControlsOff() {
  // While the value is read (another row's, the window shown), the window
  // takes its Esc or closing as Stop and nothing else: no page, no row move.
  QList<QPointer<QWidget>> off;
  for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
    if (child->isEnabled()) {
      child->setEnabled(false);
      off << child;
    }
  struct TControlsOn {
    QList<QPointer<QWidget>> &Off;
    ~TControlsOn() {
      for (const QPointer<QWidget> &child : Off)
        if (child)
          child->setEnabled(true);
    }
  } on{off};
  return FDataLink->ReadValue();
}

void TFieldEditForm::TellReadFailure() {
  const TFieldDataLink::TReadFailure &failure = *FDataLink->ReadFailure();
  // A Stop is the user's own act; a lost connection is told by the window
  // that holds it, once.
  if (failure.Kind == TErrorKind::Stopped || failure.Kind == TErrorKind::ConnectionLost) {
    TLog::Global().Info(FDataLink->NotReadText());
    return;
  }
  TMessages::ShowError(FDataLink->NotReadText());
}

void TFieldEditForm::BindSearchActions() {
  for (const QMetaObject::Connection &binding : FMenuBindings)
    disconnect(binding);
  FMenuBindings.clear();
  TDBViewForm *viewer = ActiveViewForm();
  const struct {
    QAction *MenuItem;
    QToolButton *Button;
    QAction *Action;
  } bindings[] = {
      {FindMenuItem, FindButton, viewer ? viewer->FindAction() : nullptr},
      {FindNextMenuItem, FindNextButton, viewer ? viewer->FindNextAction() : nullptr},
      {ReplaceMenuItem, ReplaceButton, viewer ? viewer->ReplaceAction() : nullptr},
  };
  for (const auto &binding : bindings) {
    if (binding.MenuItem) {
      binding.MenuItem->setEnabled(binding.Action != nullptr);
      if (binding.Action)
        FMenuBindings << connect(binding.MenuItem, &QAction::triggered, binding.Action,
                                 [action = binding.Action] { action->trigger(); });
    }
    if (binding.Button) {
      binding.Button->setEnabled(binding.Action != nullptr);
      if (binding.Action)
        FMenuBindings << connect(binding.Button, &QToolButton::clicked, binding.Action,
                                 [action = binding.Action] { action->trigger(); });
    }
  }
}

void TFieldEditForm::PriorExecute() {
  MoveRecord(&TPgDataSet::Prior);
}

void TFieldEditForm::NextExecute() {
  MoveRecord(&TPgDataSet::Next);
}

void TFieldEditForm::MoveRecord(void (TPgDataSet::*move)()) {
  // As closing does: the page's edits reach the field and the user decides
  // about them before the row changes.
  if (TDBViewForm *viewer = ActiveViewForm())
    viewer->SaveIfModified();
  ConfirmSave();
  if (TDBViewForm *viewer = ActiveViewForm())
    viewer->ClearView();
  (FDataLink->DataSource()->*move)();
  // The caption follows the value now shown: a row that reads and may be
  // changed drops "(ReadOnly)", one whose read fails takes it.
  UpdateCaption();
  UpdateActions();
}

void TFieldEditForm::ConfirmSave() {
  if (!FDataLink || !FDataLink->Editing())
    return;
  TPgDataSet *dataSet = FDataLink->DataSource();
  if (!dataSet->Modified()) {
    dataSet->Cancel();
    return;
  }
  TMessageRequest request;
  request.Icon = TMsgIcon::Question;
  request.Caption = QStringLiteral("Save");
  request.Text = QStringLiteral("Save Changes?");
  request.Buttons = TMsgButtons::YesNo;
  if (TMessages::Ask(request) == TMsgAnswer::Yes)
    dataSet->Post();
  else
    dataSet->Cancel();
}

void TFieldEditForm::PageControlChange() {
  if (FSelector && FShownForm != ActiveViewForm())
    FSelector->PageChanging(FShownForm);
  FShownForm = ActiveViewForm();
  if (FShownForm && FDataLink && FDataLink->DataSource())
    FShownForm->LoadFromDataLink(FDataLink);
  BindSearchActions();
  ShowValueInfo();
}

// --- the common form -------------------------------------------------------

TCommonFieldEditForm::TCommonFieldEditForm(QWidget *parent) : TFieldEditForm(parent) {
  setObjectName("CommonFieldEditForm");
  setWindowTitle("Field Data Editor");
  resize(688, 426);
  QStyle *style = this->style();

  FLoad =
      Named(new QAction(style->standardIcon(QStyle::SP_DialogOpenButton), "Load", this), "acLoad");
  FSave =
      Named(new QAction(style->standardIcon(QStyle::SP_DialogSaveButton), "Save", this), "acSave");
  auto *prior =
      Named(new QAction(style->standardIcon(QStyle::SP_ArrowLeft), "Prior", this), "actPrior");
  auto *next =
      Named(new QAction(style->standardIcon(QStyle::SP_ArrowRight), "Next", this), "actNext");
  // The hint belongs to the action: a tool button takes its action's tooltip
  // again whenever the action changes, its enabled state included.
  FLoad->setToolTip("Load form file");
  FSave->setToolTip("Save to file");
  prior->setEnabled(false);
  next->setEnabled(false);
  connect(FLoad, &QAction::triggered, this, Guarded([this] {
            if (TDBViewForm *viewer = ActiveViewForm())
              viewer->LoadFromFile();
            ShowValueInfo();
          }));
  connect(FSave, &QAction::triggered, this, Guarded([this] {
            if (TDBViewForm *viewer = ActiveViewForm())
              viewer->SaveToFile();
          }));

  QMenuBar *menuBar = CreateMenuBar();
  QToolBar *toolbar = CreateToolBar(prior, next);
  auto *pages = Named(new QTabWidget(this), "pgcData");
  FStatusBar = Named(new QStatusBar(this), "StatusBar");
  FStatusBar->setSizeGripEnabled(false);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar);
  layout->addWidget(toolbar);
  layout->addWidget(pages, 1);
  layout->addWidget(FStatusBar);

  SetPriorAction(prior);
  SetNextAction(next);
  SetPageControl(pages);
}

QMenuBar *TCommonFieldEditForm::CreateMenuBar() {
  auto *menuBar = Named(new QMenuBar(this), "MainMenu");
  QMenu *file = menuBar->addMenu("&File");
  file->addAction(FLoad);
  file->addAction(FSave);
  QMenu *edit = menuBar->addMenu("&Edit");
  const struct {
    const char *Name;
    const char *Text;
    QKeySequence::StandardKey Key;
    const char *Slot;
  } editCommands[] = {
      {"mniCut", "Cu&t", QKeySequence::Cut, "cut"},
      {"mniCopy", "&Copy", QKeySequence::Copy, "copy"},
      {"mniPaste", "&Paste", QKeySequence::Paste, "paste"},
      {"mniSelectAll", "Select &All", QKeySequence::SelectAll, "selectAll"},
      {"mniUndo", "&Undo", QKeySequence::Undo, "undo"},
  };
  for (const auto &command : editCommands) {
    QAction *action = Named(edit->addAction(command.Text), command.Name);
    connect(action, &QAction::triggered, this,
            Guarded([this, slot = command.Slot] { EditCommand(slot); }));
  }
  QMenu *view = menuBar->addMenu("&View");
  QAction *font = Named(view->addAction("Font"), "mniFont");
  connect(font, &QAction::triggered, this, Guarded([this] {
            if (TDBViewForm *viewer = ActiveViewForm())
              viewer->ChangeFont();
          }));
  QMenu *search = menuBar->addMenu("&Search");
  FindMenuItem = Named(search->addAction("Find"), "mniSearchFind");
  FindNextMenuItem = Named(search->addAction("Find Next"), "mniSearchFindNext");
  ReplaceMenuItem = Named(search->addAction("Replace"), "mniSearchReplace");
  for (QAction *item : {FindMenuItem, FindNextMenuItem, ReplaceMenuItem})
    item->setEnabled(false);
  return menuBar;
}

QToolBar *TCommonFieldEditForm::CreateToolBar(QAction *prior, QAction *next) {
  auto *toolbar = Named(new QToolBar(this), "ToolBar1");
  auto addButton = [toolbar](const QString &name, const QString &text) {
    auto *button = Named(new QToolButton(toolbar), name);
    button->setText(text);
    toolbar->addWidget(button);
    return button;
  };
  addButton("tbOpen", "Load")->setDefaultAction(FLoad);
  addButton("tbSave", "Save")->setDefaultAction(FSave);
  FindButton = addButton("btnSearchFind", "Find");
  FindNextButton = addButton("btnSearchFindNext", "Find Next");
  ReplaceButton = addButton("btnSearchReplace", "Replace");
  toolbar->addSeparator();
  addButton("tbPrior", "Prior")->setDefaultAction(prior);
  addButton("tbNext", "Next")->setDefaultAction(next);
  for (QToolButton *button : {FindButton, FindNextButton, ReplaceButton})
    button->setEnabled(false);
  return toolbar;
}

void TCommonFieldEditForm::SetDataLink(TFieldDataLink *link) {
  TFieldEditForm::SetDataLink(link);
  FLoad->setEnabled(link && !link->ReadOnly());
}

void TCommonFieldEditForm::FormShow() {
  // Whether the field can be changed is asked anew for every showing: the
  // same editor serves every cell and every statement of its window.
  if (DataLink())
    FLoad->setEnabled(!DataLink()->ReadOnly());
  TFieldEditForm::FormShow();
}

void TCommonFieldEditForm::ShowValueInfo() {
  // Nothing to load into or save from a value that was not read.
  const bool notRead = DataLink() && DataLink()->ReadFailure();
  FLoad->setEnabled(DataLink() && !DataLink()->ReadOnly());
  FSave->setEnabled(!notRead);
  if (!DataLink() || !DataLink()->HasField()) {
    FStatusBar->clearMessage();
    return;
  }
  if (notRead) {
    FStatusBar->showMessage(DataLink()->NotReadText());
    return;
  }
  const TFieldContent content = DataLink()->Content();
  FStatusBar->showMessage(content.IsNull ? QStringLiteral("NULL")
                                         : QStringLiteral("%1 bytes").arg(content.Bytes.size()));
}

void TCommonFieldEditForm::EditCommand(const char *slot) {
  QWidget *target = focusWidget();
  // Commands go to the editing control, never to a button that has the focus.
  while (target && target != this && target->metaObject()->indexOfSlot(QByteArray(slot) + "()") < 0)
    target = target->parentWidget();
  if (target && target != this)
    QMetaObject::invokeMethod(target, slot);
}
