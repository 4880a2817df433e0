// The exception report: what it shows, what it sends to the web service (a
// loopback server here) and when it counts as sent; the error log that
// offers it after a task run; and the hooks registered at a windowed start.

#include "ui/dialogs/ExceptionReportDlg.h"
#include "ui/dialogs/ExceptionStat.h"
#include "ui/frame/WindowHooks.h"

#include "app/App.h"
#include "app/AppEnvironment.h"
#include "app/DebugHelper.h"
#include "app/Log.h"
#include "app/LogModules.h"
#include "app/Logger.h"
#include "app/MemoryLogAppender.h"
#include "app/Settings.h"
#include "db/DBObjectFactory.h"
#include "db/SSHConnection.h"
#include "tasks/SessionExecutor.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"
#include "ui/GuiFixture.h"
#include "ui/LoopbackHttpServer.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// SetUp points the web host at the loopback server and writes a debug line; whether that line is
// still in the debug log afterwards shows whether a send cleared it. TearDown restores the host
// and the send timeout, a static that OnlyA2xxAnswerCountsAsSent lowers.
class ExceptionReportTest : public ::testing::Test {
protected:
  void SetUp() override {
    OldHost = qgetenv("PGQUENBY_WEB_HOST");
    qputenv("PGQUENBY_WEB_HOST", Server.Address().toUtf8());
    TLog::Global().Debug("a line of the debug log");
  }
  void TearDown() override {
    qputenv("PGQUENBY_WEB_HOST", OldHost);
    TExceptionReportDlg::SendTimeoutMs() = 30000;
  }
  // A real JPEG of a small window.
  QString Screenshot() {
    // A shown window gives CaptureScreen something to grab; with every window hidden the capture
    // fails, as ACaptureWithoutAWindowLeavesNoOldPicture checks.
    QWidget window;
    window.resize(120, 80);
    window.show();
    const QString file = Dir.File("screenshot.jpg");
    EXPECT_TRUE(CaptureScreen(file));
    return file;
  }

  guitest::ConfigHome Home;
  TLogModulesScope Logging;
  TempDir Dir;
  // Server is built with the fixture, before SetUp reads its address.
  LoopbackHttpServer Server;
  QByteArray OldHost;
};

} // namespace

// The table gives the mapping: an access violation or assertion at the start and a UniDAC message
// get short names, a message that merely contains "Access violation" stays as it is, and a missing
// MongoDB client library gets an install hint after a blank line.
TEST(ExceptionReportTextTest, SomeFailuresAreShownByAShortName) {
  const struct {
    const char *message;
    const char *shown;
  } cases[] = {
      {"Access violation at address 0", "Memory Error"},
      {"Assertion failure (x.cpp, 3)", "Assertion failure"},
      {"UniDAC: lost connection", "Database Error"},
      {"A failure: Access violation", "A failure: Access violation"},
      {"Cannot load client library libmongoc-1.0.so",
       "Cannot load client library libmongoc-1.0.so\r\n\r\nYou need to install the MongoDB C "
       "Driver."},
      {"relation \"x\" does not exist", "relation \"x\" does not exist"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TExceptionReportDlg::DisplayText(c.message), c.shown) << c.message;
}

TEST_F(ExceptionReportTest, WithoutScreenshotTheFieldsGoUrlEncodedAndTheLogAfterwards) {
  TExceptionReportDlg dialog;
  dialog.SetMessage("Access violation at address 0");
  dialog.SetScreenshotFile("");
  // Prepare fills the controls from the message and screenshot set before it; with no screenshot
  // file, the screenshot box starts unchecked.
  dialog.Prepare();
  dialog.show();
  EXPECT_EQ(drive::Find<QPlainTextEdit>(&dialog, "memMessage")->toPlainText(), "Memory Error");
  EXPECT_FALSE(drive::Find<QCheckBox>(&dialog, "ChkScreenshot")->isChecked());
  EXPECT_TRUE(drive::Find<QPlainTextEdit>(&dialog, "MemLog")
                  ->toPlainText()
                  .contains("a line of the debug log"));
  bool buttonsDisabledWhileSending = false;
  // OnRequest runs while the server handles the post, so it sees the buttons in mid-send.
  Server.OnRequest = [&] {
    buttonsDisabledWhileSending = !drive::Find<QPushButton>(&dialog, "OKBtn")->isEnabled() &&
                                  !drive::Find<QPushButton>(&dialog, "CancelBtn")->isEnabled();
  };

  drive::Click(&dialog, "OKBtn");
  ASSERT_EQ(Server.Requests.size(), 1);
  const auto &request = Server.Requests.at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/report_exception.php");
  EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
  const auto fields = LoopbackHttpServer::FormFields(request.body);
  // Without a screenshot, the body is URL-encoded with exactly six fields in this order, and the
  // log comes last because its box starts checked.
  ASSERT_EQ(fields.size(), 6);
  const QStringList names = {"app_name", "os_version", "app_version", "info", "msg", "log"};
  for (int i = 0; i < names.size(); ++i)
    EXPECT_EQ(fields.at(i).first, names.at(i));
  EXPECT_EQ(fields.at(0).second, "PGQuenby");
  EXPECT_EQ(fields.at(1).second, GetOSName());
  EXPECT_EQ(fields.at(2).second, "2.6.2.220411");
  EXPECT_EQ(fields.at(3).second,
            "Exception: Access violation at address 0\r\n\r\nSystem Info: " + GetOSName());
  EXPECT_EQ(fields.at(4).second, "Access violation at address 0");
  EXPECT_TRUE(fields.at(5).second.contains("a line of the debug log"));
  EXPECT_TRUE(buttonsDisabledWhileSending);
  EXPECT_TRUE(dialog.Sent());
  EXPECT_FALSE(dialog.isVisible());
  // A successful send empties the debug log, so the line written in SetUp is gone.
  EXPECT_FALSE(TDebugHelper::GetLog().contains("a line of the debug log"));
}

// A screenshot turns the post into multipart form data; unchecking the log hides its text, drops
// the log part and leaves the debug log untouched.
TEST_F(ExceptionReportTest, WithScreenshotTheFileGoesMultipartAndAnUncheckedLogStays) {
  const QString file = Screenshot();
  TExceptionReportDlg dialog;
  dialog.SetMessage("disk full");
  dialog.SetScreenshotFile(file);
  dialog.Prepare();
  dialog.show();
  EXPECT_TRUE(drive::Find<QCheckBox>(&dialog, "ChkScreenshot")->isChecked());
  drive::Click(&dialog, "ChkLog");
  EXPECT_FALSE(drive::Find<QPlainTextEdit>(&dialog, "MemLog")->isVisible());

  drive::Click(&dialog, "OKBtn");
  ASSERT_EQ(Server.Requests.size(), 1);
  EXPECT_TRUE(Server.Requests.at(0).contentType.startsWith("multipart/form-data; boundary="));
  const auto parts = LoopbackHttpServer::Parts(Server.Requests.at(0));
  QList<QByteArray> names;
  for (const auto &part : parts)
    names << part.name;
  EXPECT_EQ(names, QList<QByteArray>(
                       {"app_name", "os_version", "app_version", "info", "msg", "screenshot"}));
  ASSERT_EQ(parts.size(), 6);
  EXPECT_EQ(parts.at(4).body, "disk full");
  EXPECT_EQ(parts.at(5).fileName, "screenshot.jpg");
  // The file part carries the JPEG bytes unchanged.
  EXPECT_EQ(parts.at(5).body, ReadAll(file));
  EXPECT_TRUE(dialog.Sent());
  EXPECT_TRUE(TDebugHelper::GetLog().contains("a line of the debug log"));
}

// A wide and a tall window, each in a small and a large dialog: the whole
// picture shows, as large as the control allows and in its own proportions.
TEST_F(ExceptionReportTest, TheScreenshotPreviewFitsItsControlAndKeepsItsProportions) {
  const struct {
    const char *name;
    QSize picture;
  } pictures[] = {{"wide", QSize(1200, 300)}, {"tall", QSize(240, 900)}};
  const QSize dialogSizes[] = {QSize(394, 433), QSize(900, 1100)};
  for (const auto &p : pictures) {
    QImage image(p.picture, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    const QString file = Dir.File(QString("%1.jpg").arg(p.name));
    ASSERT_TRUE(image.save(file, "JPG"));
    TExceptionReportDlg dialog;
    dialog.SetMessage("disk full");
    dialog.SetScreenshotFile(file);
    dialog.Prepare();
    dialog.show();
    auto *preview = drive::Find<QLabel>(&dialog, "ImgScreenshot");
    for (const QSize &size : dialogSizes) {
      SCOPED_TRACE(testing::Message() << p.name << " in " << size.width() << "x" << size.height());
      dialog.resize(size);
      // Lets the resize and the preview's rescaling take effect before measuring.
      QCoreApplication::processEvents();
      const QSize room = preview->contentsRect().size();
      const QSize shown = preview->pixmap().deviceIndependentSize().toSize();
      ASSERT_FALSE(shown.isEmpty());
      EXPECT_LE(shown.width(), room.width());
      EXPECT_LE(shown.height(), room.height());
      // It fills the control one way, so a large dialog shows it larger.
      EXPECT_TRUE(shown.width() >= room.width() - 1 || shown.height() >= room.height() - 1)
          << shown.width() << "x" << shown.height() << " in " << room.width() << "x"
          << room.height();
      // The same proportions, up to the rounding of one pixel.
      const qint64 cross =
          qint64(shown.width()) * p.picture.height() - qint64(shown.height()) * p.picture.width();
      // A cross product of zero means equal proportions, and being one pixel off on either side
      // shifts it by at most the picture's longer side. For the wide picture shown as 400x101:
      // 400*300 - 101*1200 = -1200, exactly at the limit of 1200.
      EXPECT_LE(std::abs(cross), qint64(std::max(p.picture.width(), p.picture.height())))
          << shown.width() << "x" << shown.height();
    }
  }
}

// The notify link sends the report just as OK does, closes the dialog, and leaves no wait cursor
// set on the link.
TEST_F(ExceptionReportTest, TheReportLinkSendsAndCloses) {
  TExceptionReportDlg dialog;
  dialog.SetMessage("disk full");
  dialog.Prepare();
  dialog.show();
  auto *link = drive::Find<QLabel>(&dialog, "LblNotify");
  EXPECT_EQ(link->text(), "Report error and search the solution");
  QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->rect().center());
  EXPECT_EQ(Server.Requests.size(), 1);
  EXPECT_TRUE(dialog.Sent());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(link->testAttribute(Qt::WA_SetCursor) && link->cursor().shape() == Qt::WaitCursor);
}

// Each failure leaves the report unsent, with one message box, OK enabled again and the debug log
// kept: a 500 answer, no answer within the lowered 300 ms limit (shown as 0.3 seconds), and an
// address where nothing listens.
TEST_F(ExceptionReportTest, OnlyA2xxAnswerCountsAsSent) {
  const struct {
    int status; // -1: nobody listens
    const char *message;
  } cases[] = {{500, "The server answered 500 Internal Server Error."},
               {0, "No answer from 127.0.0.1 within 0.3 seconds."},
               {-1, "Cannot reach 127.0.0.1: "}};
  TExceptionReportDlg::SendTimeoutMs() = 300;
  for (const auto &c : cases) {
    // For the last case, a second server is started only to learn a free address and is then
    // destroyed, so nothing listens there.
    std::unique_ptr<LoopbackHttpServer> closed;
    if (c.status < 0) {
      closed = std::make_unique<LoopbackHttpServer>();
      const QString address = closed->Address();
      closed.reset();
      qputenv("PGQUENBY_WEB_HOST", address.toUtf8());
    }
    Server.Status = c.status;
    TMessageRecorder boxes;
    TExceptionReportDlg dialog;
    dialog.SetMessage("disk full");
    dialog.Prepare();
    dialog.show();
    drive::Click(&dialog, "OKBtn");
    EXPECT_FALSE(dialog.Sent()) << c.status;
    ASSERT_EQ(boxes.Texts().size(), 1);
    // startsWith is used because the unreachable case ends with the system's own error text.
    EXPECT_TRUE(boxes.LastText().startsWith(c.message)) << boxes.LastText().toStdString();
    EXPECT_TRUE(drive::Find<QPushButton>(&dialog, "OKBtn")->isEnabled());
    EXPECT_TRUE(TDebugHelper::GetLog().contains("a line of the debug log"));
  }
}

// The service has taken the report once it answers 2xx: a page of any size
// after that (here one of 5 KiB, and one without end) is read no further than
// 4 KiB, costs no time or memory, and the report counts as sent.
TEST_F(ExceptionReportTest, A2xxAnswerIsSentWhateverPageFollowsIt) {
  // The page is 5 KiB of 'p' between tags, 5133 bytes in all. Without a length, the response keeps
  // its first 4096 bytes; with Content-Length it keeps nothing; and the endless answer keeps 4096
  // characters.
  const QByteArray page = "<html>" + QByteArray(5 * 1024, 'p') + "</html>";
  const struct {
    const char *name;
    QByteArray raw, endless;
    QString response;
  } cases[] = {
      {"a page of 5 KiB", "HTTP/1.1 200 OK\r\n\r\n" + page, QByteArray(), page.left(4096)},
      {"a page of 5 KiB by its length",
       "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page,
       QByteArray(), ""},
      {"a page without end", QByteArray(), "HTTP/1.1 200 OK\r\n\r\n", QString(4096, QChar('x'))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Written again each round, because a successful send clears the debug log.
    TLog::Global().Debug("a line of the debug log");
    Server.RawAnswer = c.raw;
    Server.EndlessHead = c.endless;
    TMessageRecorder boxes;
    TExceptionReportDlg dialog;
    dialog.SetMessage("disk full");
    dialog.Prepare();
    dialog.show();
    // Resetting the peak first makes the difference below measure this one send; 8 MiB bounds what
    // reading the answer may add.
    ResetPeakResidentBytes();
    const qint64 before = PeakResidentBytes();
    QElapsedTimer timer;
    timer.start();
    drive::Click(&dialog, "OKBtn");
    EXPECT_LT(timer.elapsed(), 10000) << "ended by the time limit";
    EXPECT_LT(PeakResidentBytes() - before, 8 * 1024 * 1024);
    EXPECT_TRUE(dialog.Sent());
    EXPECT_EQ(dialog.Response(), c.response);
    EXPECT_EQ(boxes.Texts(), QStringList());
    EXPECT_FALSE(TDebugHelper::GetLog().contains("a line of the debug log"));
  }
  // One request per case, so no case was retried.
  EXPECT_EQ(Server.Requests.size(), 3);
}

// ShowExceptionReport saves a screenshot into the config folder, opens the report modally, and
// thanks only after a send; a second call while the report is up opens nothing.
TEST_F(ExceptionReportTest, ShowingTheReportThanksOnlyWhenSentAndNeverNests) {
  QWidget window;
  window.resize(200, 100);
  window.show();
  // An active window gives the capture something to take, so the screenshot box starts checked.
  QApplication::setActiveWindow(&window);
  bool hadScreenshot = false;
  TMessageRecorder boxes;
  const auto report = drive::OnModal<TExceptionReportDlg>([&](TExceptionReportDlg &dialog) {
    hadScreenshot = drive::Find<QCheckBox>(&dialog, "ChkScreenshot")->isChecked();
    ShowExceptionReport("a second failure meanwhile");
    // The nested call has returned at once, leaving this same report as the active modal.
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    drive::Click(&dialog, "OKBtn");
  });
  ShowExceptionReport("disk full");
  EXPECT_TRUE(hadScreenshot);
  EXPECT_TRUE(QFile::exists(GetAppConfigFolder() + "screenshot.jpg"));
  EXPECT_EQ(boxes.Texts(), QStringList({"Thanks for your report."}));
  ASSERT_EQ(Server.Requests.size(), 1);

  // Cancel sends nothing and brings no thanks, so both counts stay at one.
  const auto cancel = drive::OnModal<TExceptionReportDlg>(
      [](TExceptionReportDlg &dialog) { drive::Click(&dialog, "CancelBtn"); });
  ShowExceptionReport("disk full");
  EXPECT_EQ(boxes.Texts().size(), 1);
  EXPECT_EQ(Server.Requests.size(), 1);
}

// With every top-level window hidden, the capture fails, and it deletes the stale file rather than
// leaving the old picture in place.
TEST_F(ExceptionReportTest, ACaptureWithoutAWindowLeavesNoOldPicture) {
  const QString file = Dir.File("screenshot.jpg");
  WriteAll(file, "an old picture");
  for (QWidget *window : QApplication::topLevelWidgets())
    window->hide();
  EXPECT_FALSE(CaptureScreen(file));
  EXPECT_FALSE(QFile::exists(file));
}

// TExceptionStat counts only error entries logged between Start and Stop; CheckAndReport opens the
// report with its message only when errors were counted, then clears them.
TEST_F(ExceptionReportTest, TheErrorLogOffersTheReportOnceAfterATaskRun) {
  TExceptionStat::Start();
  EXPECT_FALSE(TExceptionStat::HasErrors());
  TExceptionStat::CheckAndReport("Lob Export Has Exception.");
  TLog::Global().Info("not an error");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  TLog::Global().Error("row 3 failed");
  EXPECT_TRUE(TExceptionStat::HasErrors());
  QString shown;
  const auto report = drive::OnModal<TExceptionReportDlg>([&](TExceptionReportDlg &dialog) {
    shown = drive::Find<QPlainTextEdit>(&dialog, "memMessage")->toPlainText();
    drive::Click(&dialog, "CancelBtn");
  });
  // This call finds the error from row 3, so the report opens showing the given text rather than
  // the logged one.
  TExceptionStat::CheckAndReport("Lob Export Has Exception.");
  EXPECT_EQ(shown, "Lob Export Has Exception.");
  EXPECT_FALSE(TExceptionStat::HasErrors());
  TExceptionStat::CheckAndReport("Lob Export Has Exception."); // nothing left to offer

  TExceptionStat::Stop();
  // Stop drops the log, so an error logged afterwards is not counted.
  EXPECT_EQ(TExceptionStat::Log(), nullptr);
  TLog::Global().Error("after the windows");
  EXPECT_FALSE(TExceptionStat::HasErrors());
}

// RegisterWindowHooks fills the application, session, database and SSH hooks for a windowed start;
// UnregisterWindowHooks empties them again.
TEST(WindowHooksTest, AWindowedStartRegistersEveryWindowAndCanTakeThemBack) {
  const TLogModulesScope logging;
  RegisterWindowHooks();
  EXPECT_TRUE(TApp::Hooks().RunGui && TApp::Hooks().ShowExceptionReport &&
              TApp::Hooks().ExceptionStatStart && TApp::Hooks().ExceptionStatStop &&
              TApp::Hooks().ExceptionStatClear);
  EXPECT_TRUE(TSessionExecutor::Hooks().CheckAndReport);
  EXPECT_NE(TDBObjectFactory::CreateLogonForm("PostgreSQL"), nullptr);
  ASSERT_TRUE(TSSHConnection::WindowHostKeyQuestion());
  {
    TMessageRecorder boxes;
    // Answers are queued in order: the first question gets Ok, read as true, and the second gets
    // Cancel, read as false.
    boxes.Answer(TMsgAnswer::Ok);
    boxes.Answer(TMsgAnswer::Cancel);
    EXPECT_TRUE(TSSHConnection::WindowHostKeyQuestion()("Are you sure?"));
    EXPECT_FALSE(TSSHConnection::WindowHostKeyQuestion()("Are you sure?"));
    EXPECT_EQ(boxes.Requests().at(0).Buttons, TMsgButtons::OkCancel);
  }
  UnregisterWindowHooks();
  EXPECT_FALSE(TApp::Hooks().RunGui);
  EXPECT_EQ(TDBObjectFactory::CreateLogonForm("PostgreSQL"), nullptr);
  EXPECT_FALSE(TSSHConnection::WindowHostKeyQuestion());
}
