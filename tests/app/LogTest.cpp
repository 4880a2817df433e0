// Loggers, appenders and the registry: levels, line formats, the memory cap,
// failures that must not throw, threads, and appenders freed before or after
// their loggers.

#include "app/Log.h"
#include "app/DebugHelper.h"
#include "app/FileLogAppender.h"
#include "app/LogModules.h"
#include "app/MemoryLogAppender.h"
#include "app/StdErrLogAppender.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace testenv;

namespace {

// Keeps what it receives, for checks of what a logger hands on.
class TRecordingAppender final : public TLogAppender {
public:
  // The appender is detached before its members go, because loggers in the registry can outlive a
  // local appender in these tests.
  ~TRecordingAppender() override { DetachFromLoggers(); }
  // The full formatted message is kept, for example "[info]\ti" for Info("i").
  void Append(const QString &message) override { Messages.append(message); }
  QStringList Messages;
};

const QDateTime ExampleTime(QDate(2022, 4, 11), QTime(9, 5, 7, 42));

class LogTest : public ::testing::Test {
protected:
  // Tests that call FinaliseLogModules call InitLogModules again before this scope ends.
  TLogModulesScope Modules;
};

} // namespace

TEST(LogFormatTest, LevelPrefixes) {
  const struct {
    quint32 level;
    const char *expected;
  } cases[] = {{0, "[debug]\tm"}, {1, "[info]\tm"},  {2, "[warn]\tm"},
               {3, "[error]\tm"}, {4, "[fatal]\tm"}, {7, "[debug]\tm"}};
  for (const auto &c : cases)
    EXPECT_EQ(TLogger::FormatMessage(static_cast<TLogLevel>(c.level), "m"),
              QString::fromUtf8(c.expected))
        << c.level;
}

// The file line puts its timestamp in brackets with dots and a space, while the memory line uses
// colons and a tab.
TEST(LogFormatTest, FileAndMemoryLineTimeStamps) {
  EXPECT_EQ(FormatFileLogLine(ExampleTime, "[error]\tgone"),
            QString("[2022-04-11 09.05.07.042] [error]\tgone"));
  EXPECT_EQ(TMemoryLogAppender::FormatLine(ExampleTime, "[info]\tgone"),
            QString("2022-04-11 09:05:07:042\t[info]\tgone"));
  // Past noon the hour is of the 24-hour clock.
  EXPECT_EQ(FormatFileLogLine(QDateTime(QDate(2022, 12, 1), QTime(23, 59, 58, 7)), "x"),
            QString("[2022-12-01 23.59.58.007] x"));
}

TEST_F(LogTest, AppenderReceivesMessagesAtOrAboveItsLevel) {
  TLogger logger;
  // The appender left at its default level receives all five messages, so its default threshold
  // lets debug through.
  TRecordingAppender debug, info, error;
  info.WithInfoLevel();
  error.WithErrorLevel();
  for (TRecordingAppender *a : {&debug, &info, &error})
    logger.AddAppender(a);
  logger.Debug("d");
  logger.Info("i");
  logger.Log(TLogLevel::Warn, "w");
  logger.Error("e");
  logger.Log(TLogLevel::Fatal, "f");
  EXPECT_EQ(debug.Messages,
            QStringList({"[debug]\td", "[info]\ti", "[warn]\tw", "[error]\te", "[fatal]\tf"}));
  EXPECT_EQ(info.Messages, QStringList({"[info]\ti", "[warn]\tw", "[error]\te", "[fatal]\tf"}));
  EXPECT_EQ(error.Messages, QStringList({"[error]\te", "[fatal]\tf"}));
}

TEST_F(LogTest, SameAppenderTwiceReceivesEachMessageTwice) {
  TLogger logger;
  TRecordingAppender a;
  logger.AddAppender(&a);
  // The same appender added twice is kept as two entries, not merged into one.
  logger.AddAppender(&a);
  logger.Info("x");
  EXPECT_EQ(a.Messages.size(), 2);
}

TEST_F(LogTest, RegistryMatchesNamesWithoutCase) {
  // Names are looked up without case, and "global" names the global logger itself.
  EXPECT_EQ(&TLog::GetLogger("global"), &TLog::Global());
  EXPECT_EQ(&TLog::GetLogger("CMDLINE"), &TLog::GetLogger("cmdline"));
  EXPECT_NE(&TLog::GetLogger("cmdline"), &TLog::Global());
}

TEST_F(LogTest, FileAppenderCreatesThenAppendsUtf8Lines) {
  TempDir dir;
  const QString path = dir.File("run.log");
  // The existing content stays and new lines are appended after it.
  WriteAll(path, "kept\r\n");
  TLogger logger;
  TFileLogAppender appender(path);
  appender.WithInfoLevel();
  logger.AddAppender(&appender);
  logger.Debug("not written");
  logger.Info(QString::fromUtf8("h\xc3\xa9llo"));
  logger.Error("second");
  const QString text = QString::fromUtf8(ReadAll(path));
  static const QRegularExpression expected(
      QString::fromUtf8("\\Akept\\r\\n"
                        "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.\\d{3}\\] "
                        "\\[info\\]\\th\xc3\xa9llo\\r\\n"
                        "\\[[-0-9 .]{23}\\] \\[error\\]\\tsecond\\r\\n\\z"));
  EXPECT_TRUE(expected.match(text).hasMatch()) << text.toStdString();
}

TEST_F(LogTest, UnwritableFileIsReportedOnceAndLoggingGoesOn) {
  TempDir dir;
  const QString path = dir.File("missing/run.log");
  TLogger logger;
  TFileLogAppender appender(path);
  TRecordingAppender after;
  logger.AddAppender(&appender);
  logger.AddAppender(&after);
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(logger.Error("one"));
  EXPECT_NO_THROW(logger.Error("two"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("missing/run.log"), std::string::npos) << err;
  // Searching again after the first "run.log" finds nothing, so the failure was reported once, not
  // once per message.
  EXPECT_EQ(err.find("run.log", err.find("run.log") + 1), std::string::npos) << err;
  // The failing appender does not stop the one after it from receiving both messages.
  EXPECT_EQ(after.Messages.size(), 2);
  // Once the folder exists the same appender writes again.
  ASSERT_TRUE(QDir().mkpath(dir.File("missing")));
  logger.Error("three");
  // Once the folder exists, the same appender writes again with no further setup.
  EXPECT_TRUE(ReadAll(path).endsWith("[error]\tthree\r\n"));
}

TEST_F(LogTest, EmptyFileNameWritesNothing) {
  TLogger logger;
  TFileLogAppender appender("");
  logger.AddAppender(&appender);
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(logger.Error("x"));
  // An empty name is not reported as a failure on standard error.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Appending to an empty file name counts as success.
  EXPECT_TRUE(AppendLineToFile("", "x"));
}

TEST_F(LogTest, StdErrAppenderWritesPrefixedLines) {
  TLogger logger;
  TStdErrLogAppender appender;
  appender.WithErrorLevel();
  logger.AddAppender(&appender);
  testing::internal::CaptureStderr();
  logger.Info("quiet");
  logger.Error("loud");
  logger.Error("two\r\nlines");
  // Continuation lines get only the program-name prefix, without the level. "\r\n" counts as one
  // break, so no empty line appears.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PGQuenby: error: loud\nPGQuenby: error: two\nPGQuenby: lines\n");
}

namespace {

// Appends count messages of the given text to a capped memory log.
void Fill(TMemoryLogAppender &log, int count, const QString &text) {
  // Each call uses a fresh logger that adds the appender once; the appender outlives the logger.
  TLogger logger;
  logger.AddAppender(&log);
  for (int i = 0; i < count; ++i)
    logger.Info(text);
}

} // namespace

TEST(MemoryLogTest, CapTestedOnEvery1001stAppend) {
  TMemoryLogAppender log;
  log.SetMaxLength(1024);
  Fill(log, 1000, QString(100, 'a'));
  // Each line is 133 bytes in the text (a 24-character timestamp with tab, "[info]\t", 100
  // characters and "\r\n"), so 1000 lines far exceed 1024.
  EXPECT_EQ(log.Lines().size(), 1000); // far past the cap, but not yet tested
  const QByteArray before = log.GetText().toUtf8();
  Fill(log, 1, QString(100, 'b'));
  const QByteArray whole = before + log.Lines().constLast().toUtf8() + "\r\n";
  const QByteArray after = log.GetText().toUtf8();
  // On the 1001st append the text is cut to its last 1018 bytes behind six dots, since 6 + 1018 =
  // 1024.
  EXPECT_EQ(after, "......" + whole.right(1018));
  EXPECT_EQ(after.size(), 1024);
  EXPECT_TRUE(log.Lines().constFirst().startsWith("......"));
  // The next test comes 1001 appends later.
  Fill(log, 1000, "c");
  // The 1000 short lines of 34 bytes each grow past the cap again before the next check.
  EXPECT_GT(log.GetText().toUtf8().size(), 1024);
  Fill(log, 1, "c");
  EXPECT_LE(log.GetText().toUtf8().size(), 1024);
}

TEST(MemoryLogTest, CutNeverSplitsACharacter) {
  // Three-byte characters; the three message lengths put the cut on each byte
  // of one.
  bool cutInsideCharacter = false;
  for (int extra : {0, 1, 2}) {
    TMemoryLogAppender log;
    log.SetMaxLength(1024);
    // The euro sign takes three bytes in UTF-8, and 0, 1 or 2 leading x's move the cut across each
    // byte of one.
    const QString message = QString(extra, 'x') + QString(30, QChar(0x20AC));
    Fill(log, 1000, message);
    const QByteArray before = log.GetText().toUtf8();
    Fill(log, 1, message);
    const QByteArray whole = before + log.Lines().constLast().toUtf8() + "\r\n";
    qsizetype start = whole.size() - 1018;
    // Bytes of the form 10xxxxxx continue a character, so the expected start moves forward to the
    // next lead byte.
    while ((static_cast<uchar>(whole.at(start)) & 0xC0) == 0x80) {
      cutInsideCharacter = true;
      ++start;
    }
    const QByteArray after = log.GetText().toUtf8();
    EXPECT_EQ(after, "......" + whole.mid(start)) << extra;
    EXPECT_FALSE(log.GetText().contains(QChar::ReplacementCharacter)) << extra;
  }
  // At least one of the three cases must really land inside a character, or the loop proves
  // nothing.
  EXPECT_TRUE(cutInsideCharacter);
}

TEST(MemoryLogTest, NoCapKeepsEverything) {
  TMemoryLogAppender log;
  // 3003 appends span three 1001-append checks, and without a cap nothing is cut.
  Fill(log, 3003, "m");
  EXPECT_EQ(log.Lines().size(), 3003);
}

TEST(MemoryLogTest, MultiLineMessageStaysOneItemUntilACut) {
  TMemoryLogAppender log;
  log.SetMaxLength(100000);
  Fill(log, 1, "one\ntwo\r\nthree");
  ASSERT_EQ(log.Lines().size(), 1);
  EXPECT_TRUE(log.GetText().endsWith("[info]\tone\ntwo\r\nthree\r\n"));
  log.SetMaxLength(200);
  // With the first Fill, these make 1001 appends in all, so the last one triggers the cut.
  Fill(log, 1000, "x");
  // The cut splits the kept text again at every kind of line break.
  for (const QString &line : log.Lines())
    EXPECT_FALSE(line.contains('\n') || line.contains('\r'));
  log.Clear();
  EXPECT_EQ(log.GetText(), "");
}

TEST_F(LogTest, DebugLogReceivesEverythingOnGlobal) {
  TLog::Global().Debug("first");
  TLog::GetLogger("cmdline").Info("elsewhere");
  // The debug log receives everything logged on the global logger, but not messages from other
  // loggers.
  EXPECT_TRUE(TDebugHelper::GetLog().contains("[debug]\tfirst\r\n"));
  EXPECT_FALSE(TDebugHelper::GetLog().contains("elsewhere"));
  TDebugHelper::Clear();
  EXPECT_EQ(TDebugHelper::GetLog(), "");
  FinaliseLogModules();
  // After finalising, the debug log stays empty and logging on the global logger does not throw.
  // InitLogModules then restores the state for the fixture.
  EXPECT_EQ(TDebugHelper::GetLog(), "");
  EXPECT_NO_THROW(TLog::Global().Error("after the end"));
  InitLogModules();
}

TEST_F(LogTest, TwoThreadsLogAtOnce) {
  TempDir dir;
  TMemoryLogAppender memory;
  TFileLogAppender file(dir.File("threads.log"));
  TLogger &logger = TLog::GetLogger("threads");
  logger.AddAppender(&memory);
  logger.AddAppender(&file);
  constexpr int perThread = 2000;
  // Each thread looks the logger up by a differently cased name, which reaches the same registry
  // logger.
  auto work = [](const QString &name) {
    for (int i = 0; i < perThread; ++i)
      TLog::GetLogger("THREADS").Info(name + QString::number(i));
  };
  std::thread a(work, QStringLiteral("a")), b(work, QStringLiteral("b"));
  for (int i = 0; i < 100; ++i)
    (void)memory.GetText();
  a.join();
  b.join();
  // No cap is set, so all 4000 lines are kept.
  EXPECT_EQ(memory.Lines().size(), 2 * perThread);
  const QList<QByteArray> lines = ReadAll(dir.File("threads.log")).split('\n');
  // The file ends in "\r\n", so splitting at '\n' gives 4000 lines plus one empty tail.
  EXPECT_EQ(lines.size(), 2 * perThread + 1);
  for (const QByteArray &line : lines.first(lines.size() - 1))
    ASSERT_TRUE(line.endsWith('\r') && line.contains("] [info]\t")) << line.toStdString();
}

TEST_F(LogTest, AppenderFreedWhileRegisteredIsDetached) {
  TLogger &first = TLog::GetLogger("first");
  TLogger &second = TLog::GetLogger("second");
  TRecordingAppender survivor;
  {
    auto doomed = std::make_unique<TMemoryLogAppender>();
    first.AddAppender(doomed.get());
    // Added twice to one logger and once to another, so each of the three entries must go when the
    // appender is freed.
    first.AddAppender(doomed.get());
    second.AddAppender(doomed.get());
    first.AddAppender(&survivor);
  }
  // Under AddressSanitizer a logger still holding the freed appender fails here.
  first.Info("after");
  second.Info("after");
  // The survivor receives only the message from the first logger, once.
  EXPECT_EQ(survivor.Messages, QStringList({"[info]\tafter"}));
}

TEST_F(LogTest, LoggersFreedBeforeTheirAppenders) {
  auto appender = std::make_unique<TRecordingAppender>();
  // The registry logger is freed while it still holds this appender.
  TLog::GetLogger("short-lived").AddAppender(appender.get());
  FinaliseLogModules();
  appender.reset(); // must not reach the freed logger
  InitLogModules();
  // The same name now gives a fresh logger with no appenders, and the test passes if nothing
  // crashes.
  TLog::GetLogger("short-lived").Info("fresh logger");
  SUCCEED();
}

TEST_F(LogTest, RemovedAppenderReceivesNothing) {
  TLogger logger;
  TRecordingAppender a;
  logger.AddAppender(&a);
  logger.RemoveAppender(&a);
  logger.Info("x");
  EXPECT_TRUE(a.Messages.isEmpty());
}
