// Outputers: the run log's exact lines, binding to a status, and a log file
// that cannot be written; the progress monitor's step.

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "conversion/loop/ConvertStatus.h"
#include "conversion/loop/IterativeConverter.h"
#include "conversion/loop/LogConvertOutputer.h"
#include "conversion/loop/ProgressMonitor.h"
#include "platform/core/Exception.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// The run log's text with every time stamp replaced by "[T] ".
QString LogText(const QString &path) {
  // A stamp is a bracketed date and time to the millisecond followed by a blank; replacing each
  // with "[T] " makes the text comparable from run to run.
  static const QRegularExpression stamp(R"(\[\d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.\d{3}\] )");
  return QString::fromUtf8(ReadAll(path)).replace(stamp, "[T] ");
}

// Records 1..Records, failing those listed, with 75.5 s passing in the run.
class TCountingConverter : public TIterativeConverter {
public:
  int Records = 0;
  QList<int> Failing;

  // The status reads time from Clock instead of the system clock, so elapsed times in the summary
  // are fixed.
  TCountingConverter() {
    Status().SetClock([this] { return Clock; });
  }

protected:
  void CountTotal() override { Status().Total = Records; }
  bool HasNext() override { return Position < Records; }
  void Next() override { ++Position; }
  // Record 1 moves the clock 75500 ms, which the summary shows as 00:01:15.500; a failing record's
  // exception is caught here and passed to RecordFailure, so the run goes on, and with 120 records
  // and 2 failing, 118 count as done.
  void ConvertOneRecord() override {
    if (Position == 1)
      Clock += 75500;
    try {
      if (Failing.contains(Position))
        throw EQuenbyError(QString("Cannot write row %1.").arg(Position));
    } catch (...) {
      RecordFailure(QString("Serial: %1").arg(Position));
    }
  }
  // Resetting Position lets the same converter Run again, as the unwritable-log test does.
  void Open() override { Position = 0; }

private:
  int Position = 0;
  double Clock = 1000;
};

// Logs the order of hook calls, showing which status events reach which outputer.
class TRecordingOutputer : public TConvertOutputer {
public:
  QStringList Calls;

protected:
  void DoError() override { Calls << "error"; }
  void DoStart() override { Calls << "start"; }
  void DoFinish() override { Calls << "finish"; }
  void DoProgress() override { Calls << "progress"; }
};

// Every override does nothing, leaving only the base class's step handling to test.
class TNullMonitor : public TProgressMonitor {
public:
  void SetMax(qint64) override {}
  void Progress(qint64) override {}
  void Finish(qint64) override {}
  void Reset() override {}
  void ShowError(const QString &) override {}
  void ShowStatus(const QString &) override {}
};

} // namespace

TEST(LogConvertOutputer, WritesEachErrorAndTheSummary) {
  TempDir dir;
  TCountingConverter converter;
  converter.Records = 120;
  converter.Failing = {2, 7};
  TLogConvertOutputer outputer;
  outputer.SetLogFile(dir.File("run.log"));
  outputer.SetStatus(&converter.Status());
  // Prepare binds the outputer to the status set before it; without one it throws.
  outputer.Prepare();
  converter.Run();
  // Each failure writes a stamped line with the serial and a line with the exception text, and the
  // summary comes last; every line ends in CRLF.
  EXPECT_EQ(LogText(dir.File("run.log")),
            "[T] Serial: 2\r\nCannot write row 2.\r\n"
            "[T] Serial: 7\r\nCannot write row 7.\r\n"
            "[T] 118 records    Elapsed: 00:01:15.500.  2 rows can not convert.\r\n");
}

TEST(LogConvertOutputer, SummaryLines) {
  // The failed part appears only when Failed is above zero; 1.5 ms shows as .001, so fractions of
  // a millisecond are cut, and a count past 32 bits prints whole.
  const struct {
    qint64 done;
    qint64 failed;
    double elapsed;
    const char *line;
  } cases[] = {
      {120, 2, 75500, "120 records    Elapsed: 00:01:15.500.  2 rows can not convert."},
      {3, 0, 0, "3 records    Elapsed: 00:00:00.000"},
      {0, 0, 3600000, "0 records    Elapsed: 01:00:00.000"},
      {0, 1, 1.5, "0 records    Elapsed: 00:00:00.001.  1 rows can not convert."},
      {5000000000, 0, 42, "5000000000 records    Elapsed: 00:00:00.042"},
  };
  for (const auto &c : cases) {
    TConvertStatus status;
    // Elapsed is the clock minus StartTick, so a clock at 1000 plus elapsed against a StartTick of
    // 1000 gives exactly c.elapsed.
    status.SetClock([&] { return 1000 + c.elapsed; });
    status.StartTick = 1000;
    status.Done = c.done;
    status.Failed = c.failed;
    EXPECT_EQ(TLogConvertOutputer::Summary(status), c.line);
  }
}

TEST(LogConvertOutputer, WithoutALogFileWritesNothing) {
  TempDir dir;
  const QString before = QDir::currentPath();
  // With the empty temp folder current, any file written under a default or relative name would
  // appear there.
  ASSERT_TRUE(QDir::setCurrent(dir.Path()));
  TCountingConverter converter;
  converter.Records = 3;
  converter.Failing = {1};
  TLogConvertOutputer outputer;
  outputer.SetStatus(&converter.Status());
  outputer.Prepare();
  EXPECT_TRUE(converter.Run());
  // Restored before checking, so later tests run in the folder they started in.
  QDir::setCurrent(before);
  EXPECT_TRUE(QDir(dir.Path()).isEmpty());
  EXPECT_FALSE(outputer.LogFileFailed());
}

TEST(LogConvertOutputer, ALogFileThatCannotBeWrittenNeverEndsTheRun) {
  TempDir dir;
  TMemoryLogAppender errors;
  errors.WithErrorLevel();
  TLog::Global().AddAppender(&errors);

  TCountingConverter converter;
  converter.Records = 4;
  converter.Failing = {1, 3};
  TLogConvertOutputer outputer;
  // The file sits in a folder that does not exist, so it cannot be opened.
  const QString unwritable = dir.File("missing folder/run.log");
  outputer.SetLogFile(unwritable);
  outputer.SetStatus(&converter.Status());
  outputer.Prepare();
  EXPECT_TRUE(converter.Run());
  // 4 records with 2 failing leave 2 done; the broken log file adds no failure of its own.
  EXPECT_EQ(converter.Status().Done, 2);
  EXPECT_TRUE(outputer.LogFileFailed());
  // Reported once, beside the record errors themselves.
  const QStringList reports = errors.Lines().filter("Cannot write the log file");
  ASSERT_EQ(reports.size(), 1);
  EXPECT_TRUE(reports[0].contains("\"" + QDir::toNativeSeparators(unwritable) + "\""));
  EXPECT_TRUE(reports[0].endsWith("; its lines are lost."));

  // A log file that works again is written again.
  outputer.SetLogFile(dir.File("run.log"));
  // Setting another file clears the failed flag.
  EXPECT_FALSE(outputer.LogFileFailed());
  converter.Run();
  // The second run's failures at records 1 and 3 and its summary make three stamped lines.
  EXPECT_EQ(LogText(dir.File("run.log")).count("[T] "), 3);
}

TEST(Outputer, WritesTheTextUnchangedAfterTheStamp) {
  TempDir dir;
  TLogConvertOutputer outputer;
  outputer.SetLogFile(dir.File("a.log"));
  // Line breaks and trailing blanks inside the text are kept; only the stamp goes in front and
  // CRLF after.
  outputer.Output(QString::fromUtf8("first\r\nsecond: \xC3\xA4\xE2\x82\xAC  "));
  // An empty text still gives a stamped line.
  outputer.Output("");
  EXPECT_EQ(LogText(dir.File("a.log")),
            QString::fromUtf8("[T] first\r\nsecond: \xC3\xA4\xE2\x82\xAC  \r\n[T] \r\n"));
}

TEST(ConvertOutputer, BindsTheStatusItFollows) {
  TRecordingOutputer outputer;
  EXPECT_THROW(outputer.Prepare(), EQuenbyError);

  TConvertStatus status;
  outputer.SetStatus(&status);
  outputer.Prepare();
  status.MarkStart();
  status.FireProgress();
  status.FireError();
  status.MarkFinish();
  EXPECT_EQ(outputer.Calls, QStringList({"start", "progress", "error", "finish"}));

  // One status, one outputer: the last one prepared.
  TRecordingOutputer second;
  // Preparing a second outputer on the same status takes all its events from the first, which
  // keeps its 4 calls.
  second.SetStatus(&status);
  second.Prepare();
  status.FireProgress();
  EXPECT_EQ(outputer.Calls.size(), 4);
  EXPECT_EQ(second.Calls, QStringList({"progress"}));

  // An outputer may follow another status for its next run.
  TConvertStatus next;
  // Re-binding moves the outputer to the other status for its next run.
  outputer.SetStatus(&next);
  outputer.Prepare();
  next.MarkFinish();
  EXPECT_EQ(outputer.Calls.last(), "finish");
}

// Once the outputer is destroyed, the status's later events must not call into it; only the start
// before that was recorded.
TEST(ConvertOutputer, AStatusOutlivingItsOutputerReachesNothing) {
  TConvertStatus status;
  int started = 0;
  {
    TRecordingOutputer outputer;
    outputer.SetStatus(&status);
    outputer.Prepare();
    status.MarkStart();
    started = int(outputer.Calls.size());
  }
  status.MarkStart();
  status.FireError();
  status.MarkFinish();
  EXPECT_EQ(started, 1);
}

TEST(ProgressMonitor, StepIsNeverBelowOne) {
  TNullMonitor monitor;
  // The default step is 1; SetStep turns zero and negative values into 1 and keeps positive ones.
  EXPECT_EQ(monitor.Step(), 1);
  const struct {
    int value;
    int step;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {10, 10}, {1000, 1000}};
  for (const auto &c : cases) {
    monitor.SetStep(c.value);
    EXPECT_EQ(monitor.Step(), c.step) << c.value;
  }
}
