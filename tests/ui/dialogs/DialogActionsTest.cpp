// The main window's dialog commands, each triggered by its action's name:
// what each opens, the outside program and pages; and the main window's own
// start page after the first logon and its update check as it is made.

#include "ui/FakeTaskScheduler.h"
#include "ui/GuiFixture.h"
#include "ui/LoopbackHttpServer.h"
#include "ui/ScopedEnv.h"

#include "app/Settings.h"
#include "tasks/PGQuenby.h"
#include "ui/dialogs/AboutBoxDialog.h"
#include "ui/dialogs/DialogActions.h"
#include "ui/dialogs/DialogFactory.h"
#include "ui/dialogs/NotifyUpdateDlg.h"
#include "ui/dialogs/QuenbyOptionDlg.h"
#include "ui/frame/MainForm.h"
#include "ui/logon/PostgresLogonForm.h"
#include "ui/taskdialogs/SimpleBatchFileCreateDlg.h"
#include "ui/taskdialogs/StartTaskDlg.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QHash>
#include <QLabel>

using namespace testenv;

namespace {

// Each test gets a fresh application object and every dialog handler stored under
// TMainForm::ActionName of its action, so the names used below are the same ones form.Action looks
// up.
class DialogActionsTest : public ::testing::Test {
protected:
  void SetUp() override {
    App = TQuenby::Create<TPGQuenby>(QStringList{"/opt/pgq/PGQuenby"});
    RegisterBatchFileDialog();
    WireDialogActions(
        [this](TMainAction action, std::function<void()> handler) {
          Actions[TMainForm::ActionName(action)] = std::move(handler);
        },
        Factory);
  }
  void TearDown() override {
    UnregisterBatchFileDialog();
    App.reset();
  }
  void Trigger(const QString &name) {
    ASSERT_TRUE(Actions.contains(name)) << name.toStdString();
    Actions[name]();
  }
  // Triggers the action and closes the modal window of type T it opens.
  template <class T> void ExpectModal(const QString &name) {
    // The returned watcher is held in a local so it keeps watching while Trigger runs the dialog's
    // event loop; its count is read only after Trigger returns.
    const auto when = drive::OnModal<T>([](T &window) { window.reject(); });
    Trigger(name);
    EXPECT_EQ(when.Count(), 1) << name.toStdString();
  }

  TempDir Home;
  ScopedEnv ConfigHome{"XDG_CONFIG_HOME", Home.Path().toUtf8()};
  // Nothing listens there: a check fails at once.
  ScopedEnv WebHost{"PGQUENBY_WEB_HOST", "http://127.0.0.1:9"};
  std::unique_ptr<TPGQuenby> App;
  TDialogFactory Factory;
  QHash<QString, std::function<void()>> Actions;
};

} // namespace

TEST_F(DialogActionsTest, EachDialogActionOpensItsWindow) {
  ExpectModal<TSimpleBatchFileCreateDlg>("actCreateBatchFile");
  ExpectModal<TStartTaskDlg>("btnTaskList");
  ExpectModal<TQuenbyOptionDlg>("Options1");
  ExpectModal<TAboutBoxDialog>("mniAbout");
  QString header;
  // The label is read inside the dialog's own loop, before reject closes it; header stays empty if
  // no update notice appears.
  const auto notice = drive::OnModal<TNotifyUpdateDlg>([&](TNotifyUpdateDlg &d) {
    header = drive::Find<QLabel>(&d, "lblHeader")->text();
    d.reject();
  });
  Trigger("Upgrade1");
  EXPECT_EQ(header, "This is the latest version (2.6) of PGQuenby") << "the host does not answer";
}

TEST_F(DialogActionsTest, PagesAndMailOpenInTheDesktop) {
  TDesktopRecorder desktop;
  for (const char *name : {"mniContent", "mniHomepage", "mniEmail"})
    Trigger(name);
  // Content and Homepage both resolve to the same page under PGQUENBY_WEB_HOST, which is why the
  // fixture's host shows up in the expected URLs; the mail link does not depend on it.
  EXPECT_EQ(desktop.Urls(),
            (QList<QUrl>{QUrl("http://127.0.0.1:9/pgquenby/"), QUrl("http://127.0.0.1:9/pgquenby/"),
                         QUrl("mailto:support@pgquenby.com")}));
}

TEST_F(DialogActionsTest, ScheduledTasksStartsTheSchedulerOrSaysItIsMissing) {
  {
    TempDir bin;
    FakeTaskScheduler scheduler(bin.Path(), 0);
    Trigger("ScheduledTasks1");
    // The fake writes its record file once started; polling for up to ten seconds covers its
    // start-up, and the test fails rather than hangs if the file never appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(scheduler.Record); }, 10000));
    EXPECT_EQ(ReadAll(scheduler.Record), "") << "started with no argument";
  }
  TempDir empty;
  NoTaskScheduler none(empty.Path());
  TMessageRecorder messages;
  Trigger("ScheduledTasks1");
  EXPECT_EQ(messages.Texts(),
            QStringList{"The task scheduler program \"TaskScheduler\" was not found."});
}

// With ShowTaskListOnLaunch written as "-1", the start page comes up after the first logon and not
// after a later one, and the factory remembers that it was shown.
TEST(MainFormStartTest, TheStartPageFollowsTheFirstLogonOnly) {
  guitest::RunGui([&](TPGQuenby &) {
    WriteAppSetting("ShowTaskListOnLaunch", "-1");
    TMainForm form;
    // Both watchers must exist before show(), which leads to the logon dialog and then the start
    // page.
    const auto page =
        drive::OnModal<TStartTaskDlg>([](TStartTaskDlg &d) { drive::Click(&d, "btnClose"); });
    const auto logon = guitest::LogOnThroughTheDialog();
    form.show();
    // WaitFor spins the event loop until the logon has finished and the start page has been closed
    // once.
    ASSERT_TRUE(drive::WaitFor([&] { return form.LoggedOn() && page.Count() == 1; }));
    EXPECT_TRUE(form.DialogFactory().StartTaskShown());

    drive::Trigger(form.Action("actLogoff"));
    const auto again = guitest::LogOnThroughTheDialog();
    drive::Trigger(form.Action("actLogon"));
    ASSERT_TRUE(form.LoggedOn());
    // Gives a start page queued by the second logon the chance to open before the count is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(page.Count(), 1) << "a later logon brings no start page";
  });
  EXPECT_TRUE(guitest::Reports().isEmpty());
}

// The logon dialog is rejected, so no logon happens, and neither a start page nor the factory's
// flag may follow.
TEST(MainFormStartTest, ACancelledLogonBringsNoStartPage) {
  guitest::RunGui([&](TPGQuenby &) {
    WriteAppSetting("ShowTaskListOnLaunch", "-1");
    TMainForm form;
    const auto page = drive::OnModal<TStartTaskDlg>([](TStartTaskDlg &d) { d.reject(); });
    const auto logon =
        drive::OnModal<TPostgresLogonForm>([](TPostgresLogonForm &dialog) { dialog.reject(); });
    form.show();
    // No modal window left means the rejected logon has closed and nothing opened after it.
    ASSERT_TRUE(drive::WaitFor([] { return QApplication::activeModalWidget() == nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(page.Count(), 0);
    EXPECT_FALSE(form.DialogFactory().StartTaskShown());
  });
}

// The update check runs in TMainForm's constructor: with notification on and the loopback server
// answering "2.7", the notice comes up and is closed before the form is ever shown.
TEST(MainFormStartTest, TheUpdateCheckRunsAsTheWindowIsMade) {
  guitest::RunGui([&](TPGQuenby &) {
    LoopbackHttpServer server;
    server.Body = "2.7";
    // Scoped inside the run, so the check reaches this server and the variable is put back
    // afterward.
    const ScopedEnv host("PGQUENBY_WEB_HOST", server.Address().toUtf8());
    WriteAppSetting("NotNotifyUpdate", "0");
    WriteAppSetting("CheckUpdateDate", "20200101");
    QString header;
    const auto notice = drive::OnModal<TNotifyUpdateDlg>([&](TNotifyUpdateDlg &d) {
      header = drive::Find<QLabel>(&d, "lblHeader")->text();
      drive::Click(&d, "btnClose");
    });
    TMainForm form;
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(notice.Count(), 1) << "before the window is shown";
    EXPECT_EQ(header, "Updates are available for PGQuenby, version 2.7");
    // Exactly one request: the check asked once, while the constructor ran.
    EXPECT_EQ(server.Requests.size(), 1);
  });
}

// Before logon, only the actions that need no database are enabled; after it, each dialog action
// opens its own modal and the homepage goes to the desktop.
TEST(MainFormStartTest, TheDialogActionsOfTheMainWindowOpenTheirWindows) {
  guitest::RunGui([&](TPGQuenby &) {
    TMainForm form;
    for (const char *name : {"ScheduledTasks1", "Options1", "mniContent", "mniHomepage", "mniEmail",
                             "Upgrade1", "mniAbout"})
      EXPECT_TRUE(form.Action(name)->isEnabled()) << name << " works logged off too";
    for (const char *name : {"actCreateBatchFile", "btnTaskList"})
      EXPECT_FALSE(form.Action(name)->isEnabled()) << name << " needs the logon";
    const auto logon = guitest::LogOnThroughTheDialog();
    form.show();
    ASSERT_TRUE(drive::WaitFor([&] { return form.LoggedOn(); }));

    // A lambda can't be called with explicit template arguments, so a typed null pointer carries
    // the dialog type T; its value is never used.
    const auto expectModal = [&](const char *name, auto *type) {
      using T = std::remove_pointer_t<decltype(type)>;
      const auto when = drive::OnModal<T>([](T &window) { window.reject(); });
      drive::Trigger(form.Action(name));
      EXPECT_EQ(when.Count(), 1) << name;
    };
    expectModal("actCreateBatchFile", static_cast<TSimpleBatchFileCreateDlg *>(nullptr));
    expectModal("btnTaskList", static_cast<TStartTaskDlg *>(nullptr));
    expectModal("Options1", static_cast<TQuenbyOptionDlg *>(nullptr));
    expectModal("mniAbout", static_cast<TAboutBoxDialog *>(nullptr));
    expectModal("Upgrade1", static_cast<TNotifyUpdateDlg *>(nullptr));
    // Made after the dialogs, the recorder sees only the homepage URL.
    TDesktopRecorder desktop;
    drive::Trigger(form.Action("mniHomepage"));
    EXPECT_EQ(desktop.Urls().size(), 1);
  });
  EXPECT_TRUE(guitest::Reports().isEmpty());
}
