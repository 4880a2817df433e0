// The main window's dialog commands, each triggered by its action's name as
// the main window would: what each opens, and the outside program and pages.

#include "FakeTaskScheduler.h"
#include "ModalDriver.h"
#include "ScopedEnv.h"

#include "tasks/PGQuenby.h"
#include "ui/AboutBoxDialog.h"
#include "ui/DialogFactory.h"
#include "ui/MainFormDialogs.h"
#include "ui/NotifyUpdateDlg.h"
#include "ui/QuenbyOptionDlg.h"
#include "ui/SimpleBatchFileCreateDlg.h"
#include "ui/StartTaskDlg.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QHash>
#include <QLabel>

using namespace testenv;

namespace {

// Each test gets a fresh application object, the batch-file dialog registered, and every dialog
// action's handler collected by name in Actions, so actions run without any main window being
// built.
class MainFormDialogsTest : public ::testing::Test {
protected:
  void SetUp() override {
    App = TQuenby::Create<TPGQuenby>(QStringList{"/opt/pgq/PGQuenby"});
    RegisterBatchFileDialog();
    // WireDialogActions calls the lambda once per action with its name and handler; a repeated
    // name would keep only the last handler, since the hash assignment overwrites it.
    WireDialogActions([this](const QString &name,
                             std::function<void()> handler) { Actions[name] = std::move(handler); },
                      Factory);
  }
  void TearDown() override {
    // Undoes SetUp in reverse order, so the registration is removed while App still exists.
    UnregisterBatchFileDialog();
    App.reset();
  }
  void Trigger(const QString &name) {
    // ASSERT_TRUE returns from Trigger on a missing name; without it, operator[] would insert an
    // empty std::function, and calling that throws std::bad_function_call.
    ASSERT_TRUE(Actions.contains(name)) << name.toStdString();
    Actions[name]();
  }
  // Triggers the action and closes the modal window of type T it opens.
  template <class T> void ExpectModal(const QString &name) {
    // The watcher must exist before Trigger, because Trigger only returns once the dialog's event
    // loop ends, and that happens when the watcher's zero-interval timer finds the dialog and
    // rejects it.
    modal::When<T> when([](T &window) { window.reject(); });
    Trigger(name);
    EXPECT_EQ(when.Count(), 1) << name.toStdString();
  }

  TempDir Home;
  // Home is declared first, so its directory exists when ConfigHome is built, and it outlives the
  // restored variable on teardown.
  ScopedEnv ConfigHome{"XDG_CONFIG_HOME", Home.Path().toUtf8()};
  // Nothing listens there: a check fails at once.
  ScopedEnv WebHost{"PGQUENBY_WEB_HOST", "http://127.0.0.1:9"};
  std::unique_ptr<TPGQuenby> App;
  TDialogFactory Factory;
  QHash<QString, std::function<void()>> Actions;
};

} // namespace

TEST_F(MainFormDialogsTest, EachDialogActionOpensItsWindow) {
  ExpectModal<TSimpleBatchFileCreateDlg>("actCreateBatchFile");
  ExpectModal<TStartTaskDlg>("btnTaskList");
  ExpectModal<TQuenbyOptionDlg>("Options1");
  ExpectModal<TAboutBoxDialog>("mniAbout");
  QString header;
  modal::When<TNotifyUpdateDlg> notice([&](TNotifyUpdateDlg &d) {
    header = drive::Find<QLabel>(&d, "lblHeader")->text();
    d.reject();
  });
  Trigger("Upgrade1");
  EXPECT_EQ(header, "This is the latest version (2.6) of PGQuenby") << "the host does not answer";
}

TEST_F(MainFormDialogsTest, PagesAndMailOpenInTheDesktop) {
  TDesktopRecorder desktop;
  for (const char *name : {"mniContent", "mniHomepage", "mniEmail"})
    Trigger(name);
  EXPECT_EQ(desktop.Urls(),
            (QList<QUrl>{QUrl("http://127.0.0.1:9/pgquenby/"), QUrl("http://127.0.0.1:9/pgquenby/"),
                         QUrl("mailto:support@pgquenby.com")}));
}

TEST_F(MainFormDialogsTest, ScheduledTasksStartsTheSchedulerOrSaysItIsMissing) {
  {
    TempDir bin;
    FakeTaskScheduler scheduler(bin.Path(), 0);
    Trigger("ScheduledTasks1");
    // The record appears asynchronously, so the test polls for it for up to ten seconds and fails
    // rather than hangs if it never appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(scheduler.Record); }, 10000));
    EXPECT_EQ(ReadAll(scheduler.Record), "") << "started with no argument";
  }
  // With the fake program's scope ended, the second trigger runs against an empty directory and
  // must show exactly one message box instead.
  TempDir empty;
  NoTaskScheduler none(empty.Path());
  TMessageRecorder messages;
  Trigger("ScheduledTasks1");
  EXPECT_EQ(messages.Texts(),
            QStringList{"The task scheduler program \"TaskScheduler\" was not found."});
}
