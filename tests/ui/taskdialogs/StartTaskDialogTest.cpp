// The start page, the about box and the options dialog, driven like a user:
// the recent tasks of each kind and the commands they run, the setting that
// keeps the page from showing at start, the about box's labels and link, and
// the export option's round trip through config.ini.

#include "ui/ScopedEnv.h"

#include "app/QuenbySettings.h"
#include "app/Settings.h"
#include "db/MRUListFileStore.h"
#include "tasks/PGQuenby.h"
#include "tasks/SessionManager.h"
#include "ui/dialogs/AboutBoxDialog.h"
#include "ui/dialogs/DialogFactory.h"
#include "ui/dialogs/QuenbyOptionDlg.h"
#include "ui/taskdialogs/StartTaskDlg.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/LinkLabel.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QMenu>

using namespace testenv;

namespace {

// Each test gets a fresh TPGQuenby, and XDG_CONFIG_HOME points at a new temporary folder, so the
// MRU list, the app settings and config.ini all start empty and are thrown away afterwards.
class StartTaskDialogTest : public ::testing::Test {
protected:
  void SetUp() override { App = TQuenby::Create<TPGQuenby>(QStringList{"/opt/pgq/PGQuenby"}); }
  void TearDown() override {
    App.reset();
    // UseLobValueAsName is static and outlives the app, so it is reset here; otherwise a true left
    // by the options test would leak into later tests.
    TQuenbySettings::UseLobValueAsName = false;
  }
  // Commands that record what they were asked, each seeing whether the start
  // page was still up while it ran.
  TStartTaskCommands Recording() {
    // Each note gets " over the page" while a modal widget is active, which tells whether a
    // command ran before the start page closed or after it.
    const auto note = [this](const QString &what) {
      Ran << what + (QApplication::activeModalWidget() ? " over the page" : "");
    };
    // The six commands come in the order TStartTaskCommands takes them; the last two get the path
    // of the recent task that was chosen.
    return {[=] { note("new import"); },
            [=] { note("new export"); },
            [=] { note("load import"); },
            [=] { note("load export"); },
            [=](const QString &f) { note("import " + f); },
            [=](const QString &f) { note("export " + f); }};
  }
  static void ClickLink(const QObject *root, const QString &name) {
    auto *link = drive::Find<TLinkLabel>(root, name);
    // A real mouse click at the label's centre, so the label's own link handling runs rather than
    // a signal sent by the test.
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
  }
  static QStringList MenuTexts(const QObject *root, const QString &name) {
    QStringList texts;
    for (QAction *action : drive::Find<QMenu>(root, name)->actions())
      texts << action->text();
    return texts;
  }

  // Home is declared before ConfigHome, which reads its path; members are destroyed in reverse
  // order, so the variable is restored before the folder is removed.
  TempDir Home;
  ScopedEnv ConfigHome{"XDG_CONFIG_HOME", Home.Path().toUtf8()};
  std::unique_ptr<TPGQuenby> App;
  QStringList Ran;
};

} // namespace

TEST_F(StartTaskDialogTest, ListsTheRecentTasksOfEachKindAndOpensTheChosenOne) {
  TMRUListFileStore *store = App->SessionManager()->TaskFileStore();
  // Five paths of mixed kinds: the menus must keep only .elt and .ilt, so CAPS.ELT and x.txt are
  // both left out, and a.elt, added after b.elt, is listed before it.
  for (const char *path :
       {"/jobs/CAPS.ELT", "/jobs/b.elt", "/jobs/in.ilt", "/jobs/a.elt", "/jobs/x.txt"})
    store->Add(path);
  TDialogFactory factory(Recording());
  const auto page = drive::OnModal<TStartTaskDlg>([&](TStartTaskDlg &d) {
    EXPECT_EQ(d.windowTitle(), "Start a task - PGQuenby");
    EXPECT_EQ(MenuTexts(&d, "pmExportTasks"), (QStringList{"/jobs/a.elt", "/jobs/b.elt"}));
    EXPECT_EQ(MenuTexts(&d, "pmImportTasks"), QStringList{"/jobs/in.ilt"});
    // The second export action is b.elt; it is triggered while the page is still modal, so its
    // note ends in " over the page".
    drive::Find<QMenu>(&d, "pmExportTasks")->actions().at(1)->trigger();
  });
  factory.ShowStartTask();
  EXPECT_EQ(page.Count(), 1);
  EXPECT_EQ(Ran, QStringList{"export /jobs/b.elt over the page"});
}

TEST_F(StartTaskDialogTest, EachLinkRunsItsCommandThenCloses) {
  const struct {
    QString link, ran;
  } cases[] = {
      {"alblNewImportLob", "new import over the page"},
      {"alblNewExportLob", "new export over the page"},
      {"alblLoadImportTask", "load import over the page"},
      {"alblLoadExportTask", "load export over the page"},
  };
  TDialogFactory factory(Recording());
  for (const auto &c : cases) {
    // The same factory and the same Ran list are used for every case, so the list is emptied
    // before each round.
    Ran.clear();
    const auto page =
        drive::OnModal<TStartTaskDlg>([&](TStartTaskDlg &d) { ClickLink(&d, c.link); });
    factory.ShowStartTask();
    EXPECT_EQ(page.Count(), 1);
    EXPECT_EQ(Ran, QStringList{c.ran});
    // After a link's command runs, the page closes, so no modal widget is left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the page closed";
  }
}

TEST_F(StartTaskDialogTest, DoNotShowPersistsAndTheLaunchShowsThePageOnce) {
  {
    TDialogFactory factory(Recording());
    const auto page = drive::OnModal<TStartTaskDlg>([&](TStartTaskDlg &d) {
      auto *box = drive::Find<QCheckBox>(&d, "chkNotShow");
      EXPECT_FALSE(box->isChecked()) << "no setting yet: shown at start";
      box->click();
      // The box writes ShowTaskListOnLaunch as soon as it is clicked: "0" when checked and "-1"
      // when unchecked again, so the page closes with the page still set to show at start.
      EXPECT_EQ(ReadAppSetting("ShowTaskListOnLaunch"), "0") << "written at once";
      box->click();
      EXPECT_EQ(ReadAppSetting("ShowTaskListOnLaunch"), "-1");
      drive::Click(&d, "btnClose");
    });
    factory.ShowStartTaskOnLaunch();
    EXPECT_EQ(page.Count(), 1);
    EXPECT_TRUE(factory.StartTaskShown());
    factory.ShowStartTaskOnLaunch();
    // A second ShowStartTaskOnLaunch on the same factory shows nothing, once StartTaskShown is
    // true.
    EXPECT_EQ(page.Count(), 1) << "once per run";
  }
  // Each of the three spellings of off must stop the page at launch; each round writes the setting
  // and builds a new factory, so no earlier showing counts.
  for (const char *off : {"0", "False", "false"}) {
    WriteAppSetting("ShowTaskListOnLaunch", off);
    TDialogFactory factory(Recording());
    {
      const auto page = drive::OnModal<TStartTaskDlg>([&](TStartTaskDlg &d) {
        ADD_FAILURE() << "shown at start though turned off";
        // Accepting the page, though the test already fails, lets the modal return instead of
        // hanging.
        d.accept();
      });
      factory.ShowStartTaskOnLaunch();
      EXPECT_EQ(page.Count(), 0);
      EXPECT_FALSE(factory.StartTaskShown());
    }
    bool checked = false;
    const auto page = drive::OnModal<TStartTaskDlg>([&](TStartTaskDlg &d) {
      checked = drive::Find<QCheckBox>(&d, "chkNotShow")->isChecked();
      drive::Click(&d, "btnClose");
    });
    factory.ShowStartTask();
    EXPECT_EQ(page.Count(), 1) << "the task list shows it whatever the setting";
    // The explicit task list still opens, and its box shows the stored off setting as checked.
    EXPECT_TRUE(checked);
  }
}

TEST_F(StartTaskDialogTest, TheAboutBoxNamesVersionSystemAndHomePage) {
  // The home-page link is built from PGQUENBY_WEB_HOST, and TDesktopRecorder records the URL the
  // click opens instead of opening it.
  const ScopedEnv webHost("PGQUENBY_WEB_HOST", "http://127.0.0.1:9");
  TDesktopRecorder desktop;
  QStringList labels;
  const auto about = drive::OnModal<TAboutBoxDialog>([&](TAboutBoxDialog &d) {
    for (const char *name : {"ProductName", "VersionLabel", "HyperType", "HyperLink"})
      labels << drive::Find<QLabel>(&d, name)->text();
    ClickLink(&d, "HyperLink");
    drive::Click(&d, "OKButton");
  });
  TDialogFactory().ShowAbout();
  EXPECT_EQ(about.Count(), 1);
  // The link text is the web host with "/pgquenby/" appended, the same URL the click opens.
  EXPECT_EQ(labels, (QStringList{"PGQuenby (Linux64)", "Version 2.6 (Release 2 Build 220411)",
                                 "HomePage:", "http://127.0.0.1:9/pgquenby/"}));
  EXPECT_EQ(desktop.Urls(), QList<QUrl>{QUrl("http://127.0.0.1:9/pgquenby/")});
}

TEST_F(StartTaskDialogTest, OptionsRoundTripThroughConfigIni) {
  const auto run = [](const std::function<void(TQuenbyOptionDlg &)> &action) {
    // Each run builds a new dialog, so each opening reads the settings as they stand at that
    // moment.
    TQuenbyOptionDlg dialog;
    const auto when = drive::OnModal<TQuenbyOptionDlg>(action);
    dialog.exec();
    EXPECT_EQ(when.Count(), 1);
  };
  const auto box = [](TQuenbyOptionDlg &d) {
    return drive::Find<QCheckBox>(&d, "chkUseLobValueAsName");
  };
  run([&](TQuenbyOptionDlg &d) {
    EXPECT_FALSE(box(d)->isChecked());
    box(d)->click();
    drive::Click(&d, "btnCancelBtn");
  });
  EXPECT_FALSE(TQuenbySettings::UseLobValueAsName);
  // Cancel leaves both the static setting and the disk untouched, even after the box was clicked.
  EXPECT_FALSE(QFile::exists(ConfigIniFileName())) << "Cancel writes nothing";

  run([&](TQuenbyOptionDlg &d) { drive::Click(&d, "btnOKBtn"); });
  // OK writes the Export section and its key with value 0 even when nothing changed, with CRLF
  // line ends.
  EXPECT_EQ(ReadAll(ConfigIniFileName()), "[Export]\r\nUseLobValueAsName=0\r\n")
      << "OK without a change still writes the key";

  run([&](TQuenbyOptionDlg &d) {
    box(d)->click();
    drive::Click(&d, "btnOKBtn");
  });
  EXPECT_TRUE(TQuenbySettings::UseLobValueAsName);
  TQuenbySettings::UseLobValueAsName = false;
  // Clearing the static and calling Load reads config.ini the way a new start would, so true can
  // only come from the file.
  TQuenbySettings::Load();
  EXPECT_TRUE(TQuenbySettings::UseLobValueAsName) << "the next start reads it back";
  run([&](TQuenbyOptionDlg &d) {
    EXPECT_TRUE(box(d)->isChecked());
    drive::Click(&d, "btnCancelBtn");
  });
}
