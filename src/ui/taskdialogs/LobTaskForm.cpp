/*
 * Provides the shared base of the export and import dialogs. The constructor sets the name,
 * caption and fixed-size window flags; a derived dialog builds its settings panel and passes it to
 * BuildTaskLayout, which adds the button row and output pages, registers the run controls and
 * binds the executor to the session and the outputer. A run clears the error report and the log,
 * copies the controls into the session and executes it. Saving and the close question also copy
 * the controls into the session first, so what is written or compared is what the dialog shows.
 */
#include "ui/taskdialogs/LobTaskForm.h"

#include "app/Quenby.h"
#include "app/WebHost.h"
#include "conversion/sessions/TaskSession.h"
#include "platform/core/Exception.h"
#include "tasks/SessionExecutor.h"
#include "tasks/SessionManager.h"
#include "ui/dialogs/ExceptionStat.h"
#include "ui/taskdialogs/ProgressConvertOutputer.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/SlotGuard.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

TLobTaskForm::TLobTaskForm(QWidget *parent, const TTaskFormLook &look)
    : TLobRunForm(parent), FLook(look) {
  setObjectName(QLatin1String(look.Name));
  setWindowTitle(QLatin1String(look.Caption));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

TSessionManager &TLobTaskForm::SessionManager() {
  TSessionManager *manager = TQuenby::Instance().SessionManager();
  if (!manager)
    throw EQuenbyError(QStringLiteral("There is no session manager to save the task with."));
  return *manager;
}

QWidget *TLobTaskForm::CreateButtons() {
  auto *row = new QWidget(this);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  btnRun =
      Named(new QPushButton(QLatin1String(FLook.RunCaption), row), QLatin1String(FLook.RunName));
  btnStop = Named(new QPushButton(QStringLiteral("Stop"), row), "btnStop");
  btnSave = Named(new QPushButton(QStringLiteral("Save Task"), row), "btnSave");
  btnHelp = Named(new QPushButton(QStringLiteral("Help"), row), "btnHelp");
  for (QPushButton *button : {btnRun, btnStop, btnSave, btnHelp}) {
    button->setAutoDefault(false);
    layout->addWidget(button);
  }
  layout->addStretch();
  connect(btnRun, &QPushButton::clicked, this, Guarded([this] {
            if (ValidateOptions())
              RunTask();
          }));
  connect(btnStop, &QPushButton::clicked, this, Guarded([this] { StopRun(); }));
  connect(btnSave, &QPushButton::clicked, this, Guarded([this] { SaveTask(); }));
  // The help path is copied into the lambda, so the handler does not read FLook when it runs.
  connect(btnHelp, &QPushButton::clicked, this, Guarded([helpPath = FLook.HelpPath] {
            TDesktop::OpenUrl(WebHostUrl(QLatin1String(helpPath)));
          }));
  return row;
}

void TLobTaskForm::SetSettingsPanel(QWidget *panel) {
  SetRunControls({panel, btnRun, btnSave}, btnStop);
}

void TLobTaskForm::BuildTaskLayout(QWidget *settings) {
  QWidget *buttons = CreateButtons();
  auto *top = new QWidget(this);
  auto *topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(settings);
  topLayout->addWidget(buttons);
  auto *splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(top);
  splitter->addWidget(CreateOutputPages(QStringLiteral("Log")));
  splitter->setChildrenCollapsible(false);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  // This must follow CreateButtons, because the run controls include btnRun and btnSave, which are
  // null before it.
  SetSettingsPanel(settings);

  // RunTask, SaveTask and StopRun rely on the executor bound here.
  TaskExecutor().SetSession(&TaskSession());
  TaskExecutor().SetOutputer(&Outputer());
  // The dialog is fixed at its preferred size, but no smaller than the look's MinimumSize.
  setFixedSize(sizeHint().expandedTo(FLook.MinimumSize));
}

void TLobTaskForm::LoadTask(const QString &fileName) {
  TaskSession().LoadFromFile(fileName);
  SessionToForm();
}

void TLobTaskForm::SaveTask() {
  // The controls are copied first, so the saved task holds the values now shown.
  FormToSession();
  SessionManager().SaveSession(TaskSession());
}

void TLobTaskForm::RunTask() {
  RunWith([this] {
    // The report after the run offers the errors of this run only, never
    // one told before it (a lost connection, an earlier window's failure).
    TExceptionStat::Clear();
    Outputer().Clear();
    // The session is refreshed inside the run, so the executor works from the controls as they
    // were when Run was clicked.
    FormToSession();
    // The executor tells a failure that ended the run in the log; the
    // progress page must not look as if the run had finished.
    if (!TaskExecutor().Execute())
      Outputer().ShowErrorLine();
  });
}

void TLobTaskForm::StopRun() {
  TaskExecutor().StopExecution();
}

void TLobTaskForm::CloseQuery() {
  // The save question is asked about the session as the controls now stand; a yes copies the
  // controls again and opens the save dialog.
  FormToSession();
  if (SessionManager().AskSaveSession(TaskSession()))
    SaveTask();
}
