// The update check against a loopback web service: which answers report an
// update, what a failed check leaves behind, the once-a-day rule and the
// notice the user sees.

#include "ui/LoopbackHttpServer.h"
#include "ui/ScopedEnv.h"

#include "app/Settings.h"
#include "ui/dialogs/DialogFactory.h"
#include "ui/dialogs/NotifyUpdateDlg.h"
#include "ui/dialogs/UpdateChecker.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/LinkLabel.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QCheckBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLocale>

using namespace testenv;

namespace {

// Members are built in the order they are declared. Home must come before ConfigHome, whose value
// is Home's path, so each test writes its settings file into a fresh temporary folder. Server must
// come before WebHost, which points PGQUENBY_WEB_HOST at the loopback server's address.
class UpdateCheckTest : public ::testing::Test {
protected:
  // The checker is a single shared instance, so its HasUpdate, LatestVersion and CurrentVersion
  // outlive a test. Assigning a default-built checker here and in TearDown keeps one test's
  // results out of the next.
  void SetUp() override { Checker() = TUpdateChecker(); }
  void TearDown() override {
    // One test switches the default locale to de_DE. Setting it back to C keeps a failed run from
    // leaving that locale to later tests.
    QLocale::setDefault(QLocale::c());
    Checker() = TUpdateChecker();
  }
  static TUpdateChecker &Checker() { return TUpdateChecker::Instance(); }
  // This is the yyyyMMdd form that CheckUpdateDate takes in these tests, so it can be compared
  // with the stored value as text.
  static QString Today() { return QDate::currentDate().toString("yyyyMMdd"); }
  // The whole settings file as text, so a test can compare it byte for byte before and after a
  // check.
  QString ConfIni() const { return QString::fromUtf8(ReadAll(AppSettingsFileName())); }

  TempDir Home;
  ScopedEnv ConfigHome{"XDG_CONFIG_HOME", Home.Path().toUtf8()};
  LoopbackHttpServer Server;
  ScopedEnv WebHost{"PGQUENBY_WEB_HOST", Server.Address().toUtf8()};
};

} // namespace

// Every answer is measured against CurrentVersion 2.6. "2.10" counts as newer, so the parts are
// not compared as text. "2.6.0" counts as equal while "2.6.1" is newer. Surrounding whitespace is
// ignored. Text that is not a version, a comma, a suffix, an empty body or any status other than
// 200 reports no update.
TEST_F(UpdateCheckTest, OnlyANewerVersionIsAnUpdate) {
  const struct {
    int status;
    QByteArray body;
    bool update;
  } cases[] = {
      {200, "2.7", true},    {200, "2.6", false}, {200, " 2.6\r\n", false}, {200, "2.5", false},
      {200, "2.10\n", true}, {200, "3", true},    {200, "2.6.0", false},    {200, "2.6.1", true},
      {200, "abc", false},   {200, "", false},    {200, "2,7", false},      {200, "2.7beta", false},
      {500, "2.7", false},   {404, "2.7", false},
  };
  // Under de_DE the decimal separator is a comma. The same table must hold there, so "2,7" must
  // still be rejected and "2.7" still accepted.
  for (const char *locale : {"C", "de_DE"}) {
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    for (const auto &c : cases) {
      Server.Status = c.status;
      Server.Body = c.body;
      Checker().DoCheck();
      EXPECT_EQ(Checker().HasUpdate, c.update)
          << locale << " " << c.status << " " << c.body.toStdString();
      EXPECT_EQ(Checker().CurrentVersion, "2.6");
    }
  }
  // Only the first request is inspected. Every later one comes from the same DoCheck path.
  ASSERT_FALSE(Server.Requests.isEmpty());
  EXPECT_EQ(Server.Requests[0].method, "GET");
  EXPECT_EQ(Server.Requests[0].path,
            "/versioncheck.php?product=PGQuenby&os=Linux64&version=2.6.2.220411");
  EXPECT_EQ(Server.Requests[0].userAgent, "Mozilla/5.0 (compatible; fpweb)");
}

// However long the answer, the check takes no more of it than a version
// needs: the request ends as soon as the answer passes that, long before its
// time limit, and the program's memory stays as it was.
TEST_F(UpdateCheckTest, AnAnswerWithoutEndEndsTheCheckAtOnce) {
  const struct {
    const char *Name;
    QByteArray Head;
  } cases[] = {
      {"a length no version has", "HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n"},
      {"a body until the end of the connection", "HTTP/1.1 200 OK\r\n\r\n"},
      {"a header line without end", "HTTP/1.1 200 OK\r\nX-Filler: "},
  };
  for (const auto &c : cases) {
    Server.EndlessHead = c.Head;
    // The peak is reset so that the growth measured below belongs to this check alone.
    ResetPeakResidentBytes();
    const qint64 before = PeakResidentBytes();
    QElapsedTimer timer;
    timer.start();
    Checker().DoCheck();
    // The request's own limit is 5 seconds. Ending well inside 2.5 seconds shows that the cap on
    // how much of the answer is read ended the check, not the timer.
    EXPECT_LT(timer.elapsed(), 2500) << c.Name << ": ended by the time limit";
    EXPECT_LT(PeakResidentBytes() - before, 8 * 1024 * 1024) << c.Name;
    // Poured above zero shows that the server did send bytes, so the early end does not come from
    // an empty answer.
    EXPECT_GT(Server.Poured, 0) << c.Name;
    EXPECT_FALSE(Checker().HasUpdate) << c.Name;
    // When no version could be read, LatestVersion stays at the current 2.6.
    EXPECT_EQ(Checker().LatestVersion, "2.6") << c.Name;
  }
}

TEST_F(UpdateCheckTest, AFailedCheckChangesNothingButTheDate) {
  WriteAppSetting("NotNotifyUpdate", "0");
  WriteAppSetting("CheckUpdateDate", "20200101");
  const QString before = ConfIni();
  // The elapsed-time bounds below show that status 0 makes the check run into its 5-second limit.
  Server.Status = 0;
  QElapsedTimer timer;
  timer.start();
  Checker().DoCheck();
  EXPECT_LT(timer.elapsed(), 8000) << "the request has a 5-second limit";
  EXPECT_GE(timer.elapsed(), 4500);
  EXPECT_FALSE(Checker().HasUpdate);
  EXPECT_EQ(Checker().LatestVersion, "2.6");
  // Only the date may change. Every other byte of the file, including NotNotifyUpdate, must stay
  // as it was written.
  QString expected = before;
  expected.replace("20200101", Today());
  EXPECT_EQ(ConfIni(), expected);
}

TEST_F(UpdateCheckTest, ChecksAtMostOnceADayUnlessTheUserOptedOut) {
  const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyyMMdd");
  const QString tomorrow = QDate::currentDate().addDays(1).toString("yyyyMMdd");
  const QString afterTomorrow = QDate::currentDate().addDays(2).toString("yyyyMMdd");
  // A missing NotNotifyUpdate means a first run, and the check happens whatever the date. "0",
  // "False" and "junk" leave notifying on, while "-1" and "True" opt out. With "0" but no date
  // nothing is checked. An unreadable date is due. A date one day ahead is not due, and one two
  // days ahead is due, as the next test explains.
  const struct {
    QString notNotify, date;
    bool check;
  } cases[] = {
      {"", "", true},      // first run
      {"", Today(), true}, // first run whatever the date
      {"0", Today(), false},
      {"False", yesterday, true},
      {"0", "20200101", true},
      {"-1", yesterday, false},
      {"True", yesterday, false},
      {"0", "", false},
      {"0", "2024x", true},
      {"junk", yesterday, true},
      {"0", tomorrow, false},
      {"0", afterTomorrow, true},
  };
  Server.Body = "2.6";
  for (const auto &c : cases) {
    // The file is deleted so that each case starts from only the settings it writes itself.
    QFile::remove(AppSettingsFileName());
    if (!c.notNotify.isEmpty())
      WriteAppSetting("NotNotifyUpdate", c.notNotify);
    if (!c.date.isEmpty())
      WriteAppSetting("CheckUpdateDate", c.date);
    // Server.Requests accumulates across cases, so the count taken before the check is subtracted.
    const qsizetype requests = Server.Requests.size();
    Checker().Check();
    EXPECT_EQ(Server.Requests.size() - requests, c.check ? 1 : 0)
        << c.notNotify.toStdString() << " " << c.date.toStdString();
    // The date is rewritten to today only when a check ran. Otherwise it stays as stored, and an
    // empty one stays empty.
    EXPECT_EQ(ReadAppSetting("CheckUpdateDate"), c.check ? Today() : c.date);
    // A missing NotNotifyUpdate is written back as "False". A present value is left unchanged.
    EXPECT_EQ(ReadAppSetting("NotNotifyUpdate"), c.notNotify.isEmpty() ? "False" : c.notNotify);
  }
}

// Due once more than a day lies between now and midnight of the stored date,
// whichever way: a date up to a day ahead (a clock set back) is not due.
TEST_F(UpdateCheckTest, TheCheckIsDueWhenTheStoredDateIsMoreThanADayAway) {
  // Distance is measured from Now to midnight at the start of the stored day. Stored the day
  // before Now, at midnight exactly 24 hours lie between, which is not due; one millisecond later
  // it is due. Stored the day after Now, at midnight it is again exactly 24 hours, not due; one
  // millisecond before midnight it is more than a day, so due. A day that does not exist counts as
  // due, and an empty value does not.
  const QDateTime midnight(QDate(2024, 3, 15), QTime(0, 0));
  const QDateTime morning(QDate(2024, 3, 15), QTime(10, 0));
  const struct {
    const char *Stored;
    QDateTime Now;
    bool Due;
  } cases[] = {
      {"20240315", morning, false},
      {"20240314", morning, true},
      {"20240314", midnight, false}, // one day exactly
      {"20240314", midnight.addMSecs(1), true},
      {"20240316", morning, false},
      {"20240316", midnight, false},
      {"20240316", midnight.addMSecs(-1), true},
      {"20240317", morning, true},
      {"20991231", morning, true},
      {"19991231", morning, true},
      {"", morning, false},
      {"2024x", morning, true},
      {"20240230", morning, true},
  };
  for (const auto &c : cases) {
    WriteAppSetting("CheckUpdateDate", c.Stored);
    EXPECT_EQ(Checker().IsCheckDue(c.Now), c.Due)
        << c.Stored << " at " << c.Now.toString(Qt::ISODateWithMs).toStdString();
  }
}

// An answer equal to the current version shows no notice. Its check still stores NotNotifyUpdate
// as "False".
TEST_F(UpdateCheckTest, TheAutomaticCheckShowsANoticeOnlyForAnUpdate) {
  TDialogFactory factory;
  Server.Body = "2.6";
  {
    // Any notice here fails the test. Accepting it still ends the modal loop so the test cannot
    // hang.
    const auto none = drive::OnModal<TNotifyUpdateDlg>([](TNotifyUpdateDlg &d) {
      ADD_FAILURE() << "unexpected notice";
      d.accept();
    });
    factory.AutoCheckUpdate();
    EXPECT_EQ(none.Count(), 0);
  }
  EXPECT_EQ(ReadAppSetting("NotNotifyUpdate"), "False");

  // The first check stored today's date. Removing the file makes the second automatic check due
  // again.
  QFile::remove(AppSettingsFileName());
  Server.Body = "2.7\n";
  TDesktopRecorder desktop;
  QString caption, header;
  // The handler clicks the link, ticks "do not show" and closes. The values read before those
  // clicks show the notice's initial state.
  const auto notice = drive::OnModal<TNotifyUpdateDlg>([&](TNotifyUpdateDlg &d) {
    caption = d.windowTitle();
    header = drive::Find<QLabel>(&d, "lblHeader")->text();
    EXPECT_FALSE(drive::Find<QCheckBox>(&d, "chkNotShow")->isChecked());
    auto *link = drive::Find<TLinkLabel>(&d, "lblLink");
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    drive::Find<QCheckBox>(&d, "chkNotShow")->click();
    drive::Click(&d, "btnClose");
  });
  factory.AutoCheckUpdate();
  ASSERT_EQ(notice.Count(), 1);
  EXPECT_EQ(caption, "Upgrade Notify");
  EXPECT_EQ(header, "Updates are available for PGQuenby, version 2.7");
  // The link goes to the product page under the server's address, and it is recorded rather than
  // opened.
  EXPECT_EQ(desktop.Urls(), QList<QUrl>{QUrl(Server.Address() + "/pgquenby/")});
  // Ticking chkNotShow stores "-1", which the third call reads as an opt-out, so no request is
  // sent.
  EXPECT_EQ(ReadAppSetting("NotNotifyUpdate"), "-1");

  const qsizetype requests = Server.Requests.size();
  factory.AutoCheckUpdate();
  EXPECT_EQ(Server.Requests.size(), requests) << "the user opted out";
}

// A check the user asks for ignores the opt-out, today's date and a failed answer. It still sends
// one request and shows a notice that reports the current version as the latest, with the news
// link.
TEST_F(UpdateCheckTest, TheUsersCheckAlwaysAnswers) {
  TDialogFactory factory;
  WriteAppSetting("NotNotifyUpdate", "-1");
  WriteAppSetting("CheckUpdateDate", Today());
  Server.Status = 500;
  TDesktopRecorder desktop;
  QString caption, header, notify;
  const auto notice = drive::OnModal<TNotifyUpdateDlg>([&](TNotifyUpdateDlg &d) {
    caption = d.windowTitle();
    header = drive::Find<QLabel>(&d, "lblHeader")->text();
    notify = drive::Find<QLabel>(&d, "lblNotify")->text();
    auto *link = drive::Find<TLinkLabel>(&d, "lblLink");
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
    drive::Click(&d, "btnClose");
  });
  factory.CheckUpdate();
  ASSERT_EQ(notice.Count(), 1);
  EXPECT_EQ(caption, "Check Update");
  EXPECT_EQ(header, "This is the latest version (2.6) of PGQuenby");
  EXPECT_EQ(notify, "You can see update news on this page: ");
  EXPECT_EQ(desktop.Urls(),
            QList<QUrl>{QUrl(Server.Address() + "/update_news.php?product=PGQuenby")});
  EXPECT_EQ(Server.Requests.size(), 1);
}
