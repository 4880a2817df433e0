// The conversion loop over an in-memory source: the order of the callbacks,
// what a short, long or unknown count does, failures counted and the first
// five logged, the stop rule, and what reaches the caller when a run fails.

#include "conversion/loop/IterativeConverterFixture.h"

#include "conversion/loop/IterativeConverter.h"
#include "support/MessageOf.h"
#include "support/QtPrint.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <set>
#include <vector>

using namespace looptest;
using testenv::MessageOf;

// Each row sets the records the source really has against the count CountTotal reports. A short
// count is raised to what was read, a count above it is lowered, and a negative count acts as
// unknown. An unknown total becomes the records read unless a record failed, in which case it
// stays -1. A stop ends the run after the record during which it was asked.
TEST(IterativeConverter, CountsAndStopsAsTheTableSays) {
  const struct {
    const char *name;
    int records;
    qint64 counted;
    std::set<int> failing;
    int stopDuring;
    int read;     // records moved to
    qint64 total; // after the run
    qint64 done;
    qint64 failed;
  } cases[] = {
      {"empty source", 0, 0, {}, -1, 0, 0, 0, 0},
      {"exact count", 3, 3, {}, -1, 3, 3, 3, 0},
      {"count short by one: every record is read", 3, 2, {}, -1, 3, 3, 3, 0},
      {"count short by three: every record is read", 5, 2, {}, -1, 5, 5, 5, 0},
      {"count far short: every record is read", 40, 1, {}, -1, 40, 40, 40, 0},
      {"count short with a failure: total is what was read", 3, 2, {1}, -1, 3, 3, 2, 1},
      {"count too high is corrected", 3, 5, {}, -1, 3, 3, 3, 0},
      {"unknown total reads to the end", 7, -1, {}, -1, 7, 7, 7, 0},
      {"unknown total with a failure stays unknown", 7, -1, {6}, -1, 7, -1, 6, 1},
      {"empty source with unknown total", 0, -1, {}, -1, 0, 0, 0, 0},
      {"a negative count is no count", 4, -3, {}, -1, 4, 4, 4, 0},
      {"failures keep the counted total", 4, 4, {0, 3}, -1, 4, 4, 2, 2},
      {"stop during the third record", 5, 5, {}, 2, 3, 5, 3, 0},
      {"stop during the last record", 3, 3, {}, 2, 3, 3, 3, 0},
      {"stop with unknown total leaves it unknown", 5, -1, {}, 1, 2, -1, 2, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TTableConverter converter;
    converter.Records = c.records;
    converter.Counted = c.counted;
    converter.Failing = c.failing;
    converter.StopDuring = c.stopDuring;
    // Run returns true in every row, stopped or not, since none of these failures ends the run.
    EXPECT_TRUE(converter.Run());
    const TConvertStatus &s = converter.Status();
    EXPECT_EQ(converter.Read, c.read);
    EXPECT_EQ(s.Total, c.total);
    EXPECT_EQ(s.Done, c.done);
    EXPECT_EQ(s.Failed, c.failed);
    // There is one progress report per record moved to, including a stopped or failed record.
    EXPECT_EQ(converter.Trace.filter("progress").size(), c.read);
    EXPECT_EQ(converter.Trace.count("start"), 1);
    EXPECT_EQ(converter.Trace.count("finish"), 1);
    // Close is the last step in every row, after finish.
    EXPECT_EQ(converter.Trace.last(), "close");
  }
}

// Per record the order is Next, conversion, then a progress report. A failing record traces
// "error" before its progress, so record 1's failure leaves progress at 1 twice. Finish and close
// come after the loop.
TEST(IterativeConverter, CallsItsStepsInOrder) {
  TTableConverter converter;
  converter.Records = 2;
  converter.Counted = 2;
  converter.Failing = {1};
  converter.Run();
  EXPECT_EQ(converter.Trace,
            QStringList({"open", "count", "start", "next 0", "progress 1", "next 1", "error",
                         "progress 1", "after loop", "finish", "close"}));

  // With SkipConvert true the source is still opened and closed, but nothing is counted, started
  // or read, and Run still succeeds.
  TTableConverter skipped;
  skipped.Records = 2;
  skipped.Skip = true;
  EXPECT_TRUE(skipped.Run());
  EXPECT_EQ(skipped.Trace, QStringList({"open", "close"}));
}

// A Stop asked during record 2 lets that record finish and report progress 3, and Next is not
// called again.
TEST(IterativeConverter, StopsBeforeTheNextRecordAndReportsTheStoppedOne) {
  TTableConverter converter;
  converter.Records = 5;
  converter.Counted = 5;
  converter.StopDuring = 2;
  converter.Run();
  EXPECT_EQ(converter.Trace.mid(converter.Trace.indexOf("next 2")),
            QStringList({"next 2", "progress 3", "after loop", "finish", "close"}));
  // Stopped stays true after the run ends.
  EXPECT_TRUE(converter.Stopped());

  // The next run starts afresh and reads everything.
  converter.StopDuring = -1;
  converter.Trace.clear();
  // Open resets Read, so this run's count starts from zero even though Trace is the only thing
  // cleared here.
  converter.Run();
  // A new run drops the stop flag left by the last one.
  EXPECT_FALSE(converter.Stopped());
  EXPECT_EQ(converter.Read, 5);
  EXPECT_EQ(converter.Status().Done, 5);
}

// Records 2, 3 and 4 fail with the kind of the row. General and StatementRefused failures are
// counted and the run goes on, giving 3 done and 3 failed of 6. ConnectionLost and FileSystem end
// the run at the first failing record, and its exception reaches the caller.
TEST(IterativeConverter, AFailureNoLaterRecordCanEscapeEndsTheRunOnce) {
  const struct {
    TErrorKind kind;
    bool endsRun;
  } cases[] = {
      {TErrorKind::General, false},
      {TErrorKind::StatementRefused, false},
      {TErrorKind::ConnectionLost, true},
      {TErrorKind::FileSystem, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(int(c.kind));
    TTableConverter converter;
    converter.Records = 6;
    converter.Counted = 6;
    converter.Failing = {2, 3, 4};
    converter.FailKind = c.kind;
    if (c.endsRun) {
      EXPECT_EQ(MessageOf([&] { converter.Run(); }), "record 2 failed");
      // Read 3 means records 0 to 2: nothing after the fatal record is moved to, and only records
      // 0 and 1 are done.
      EXPECT_EQ(converter.Read, 3);
      EXPECT_EQ(converter.Status().Done, 2);
      // The fatal record is not counted as failed or traced as an error, and no finish is
      // reported, yet Close still runs.
      EXPECT_EQ(converter.Status().Failed, 0);
      EXPECT_EQ(converter.Trace.count("error"), 0);
      EXPECT_EQ(converter.Trace.count("finish"), 0);
      EXPECT_EQ(converter.Trace.last(), "close");
    } else {
      EXPECT_TRUE(converter.Run());
      EXPECT_EQ(converter.Status().Done, 3);
      EXPECT_EQ(converter.Status().Failed, 3);
    }
    // Begun is true after both outcomes, so it holds even for a run ended by an exception.
    EXPECT_TRUE(converter.Begun());
  }
}

// RequestStopAll is static and is asked during record 1. The run ends after two records and keeps
// its counted total of 5.
TEST(IterativeConverter, AStopOfEveryRunEndsARunAtTheNextRecordUntilCleared) {
  TTableConverter converter;
  converter.Records = 5;
  converter.Counted = 5;
  converter.DuringRecord = [](int record) {
    if (record == 1)
      TIterativeConverter::RequestStopAll();
  };
  EXPECT_TRUE(converter.Run());
  EXPECT_EQ(converter.Read, 2);
  EXPECT_EQ(converter.Status().Done, 2);
  EXPECT_EQ(converter.Status().Total, 5) << "a stopped run keeps its count";
  EXPECT_TRUE(converter.Stopped());

  converter.DuringRecord = nullptr;
  EXPECT_TRUE(converter.Run());
  // The run it stopped does not clear the request. The next run moves to no record at all yet
  // still returns true.
  EXPECT_EQ(converter.Read, 0) << "the request holds for a later run";
  // Only ClearStopAll lifts the request; after it a run reads all five records again.
  TIterativeConverter::ClearStopAll();
  EXPECT_TRUE(converter.Run());
  EXPECT_EQ(converter.Read, 5);
}

// Opening may wait long (a count, a first row): a Stop meanwhile holds for the
// run, whose wait it may have cancelled, and the run's time is the time the
// user waited. A cancel nobody asked for is a failure.
TEST(IterativeConverter, AStopWhileTheSourceOpensHoldsForTheRun) {
  // The clock starts at 5000 and DuringOpen adds 1000 to it, then may ask Stop and throw a cancel
  // of kind StatementRefused. A cancel after a Stop ends the run without count or "after loop" but
  // with start and finish. A cancel without a Stop is a failure with neither.
  const struct {
    const char *name;
    bool stop;
    bool cancelled;
    QStringList trace;
  } cases[] = {
      {"the open completes",
       true,
       false,
       {"open", "count", "start", "after loop", "finish", "close"}},
      {"the open's wait was cancelled", true, true, {"open", "start", "finish", "close"}},
      {"a cancel nobody asked for", false, true, {"open", "close"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TTableConverter converter;
    converter.Records = 3;
    converter.Counted = 3;
    converter.Clock = 5000;
    converter.DuringOpen = [&] {
      converter.Clock += 1000;
      if (c.stop)
        converter.Stop();
      if (c.cancelled)
        throw EQuenbyError("canceling statement due to user request", "57014",
                           TErrorKind::StatementRefused);
    };
    double elapsedAtFinish = -1;
    converter.Status().OnFinish = [&](TConvertStatus &s) {
      converter.Trace << "finish";
      elapsedAtFinish = s.Elapsed();
    };
    if (c.stop) {
      EXPECT_TRUE(converter.Run());
      EXPECT_TRUE(converter.Stopped());
      // Total stays -1 when the cancel came before CountTotal, and is 3 when counting ran.
      EXPECT_EQ(converter.Status().Total, c.cancelled ? -1 : 3);
      // Elapsed is 1000 because the start tick was taken before Open moved the clock from 5000 to
      // 6000.
      EXPECT_EQ(elapsedAtFinish, 1000) << "the opening is part of the run's time";
    } else {
      // Without a Stop the same cancel reaches the caller as the run's exception.
      EXPECT_EQ(MessageOf([&] { converter.Run(); }), "canceling statement due to user request");
    }
    // Even when the open completes, the Stop asked during it means no record is read.
    EXPECT_EQ(converter.Read, 0);
    EXPECT_EQ(converter.Status().Done, 0);
    EXPECT_EQ(converter.Trace, c.trace);
  }
}

// The run's time is the user's wait from the start of Run: its opening (an
// import's folder scan is in its start) and count are in it, from the
// progress shown at the start to the summary at the end, stopped or not.
TEST(IterativeConverter, TheRunsTimeCountsItsOpeningFromTheStart) {
  // The clock starts at 5000, the open adds 1000 and each record adds 10. A complete run finishes
  // at 1030 elapsed. A run stopped in its second record finishes at 1020, since the stopped record
  // still runs.
  const struct {
    const char *name;
    int stopDuring;
    double elapsed;
  } cases[] = {
      {"completed", -1, 1000 + 3 * 10},
      {"stopped in its second record", 1, 1000 + 2 * 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TTableConverter converter;
    converter.Records = 3;
    converter.Counted = 3;
    converter.Clock = 5000;
    converter.MsPerRecord = 10;
    converter.StopDuring = c.stopDuring;
    converter.DuringOpen = [&] { converter.Clock += 1000; };
    double startSeen = -1;
    double elapsedAtFinish = -1;
    converter.Status().OnStart = [&](TConvertStatus &s) { startSeen = s.StartTick; };
    converter.Status().OnFinish = [&](TConvertStatus &s) { elapsedAtFinish = s.Elapsed(); };
    converter.Run();
    // OnStart is traced after open and count, yet it sees StartTick 5000, the clock before Open
    // moved it.
    EXPECT_EQ(startSeen, 5000);
    EXPECT_EQ(elapsedAtFinish, c.elapsed);
  }
}

// A Stop asked before Run is dropped when the run begins, so all three records are done.
TEST(IterativeConverter, StopBeforeARunDoesNotStopIt) {
  TTableConverter converter;
  converter.Records = 3;
  converter.Counted = 3;
  converter.Stop();
  converter.Run();
  EXPECT_EQ(converter.Status().Done, 3);
}

// Seven of nine records fail. Every failure is counted and traced as "error", but only the first
// five reach the global log.
TEST(IterativeConverter, LogsTheFirstFiveRecordErrorsOfEachRun) {
  GlobalErrors log;
  TTableConverter converter;
  converter.Records = 9;
  converter.Counted = 9;
  converter.Failing = {0, 1, 2, 4, 5, 6, 8};
  converter.Run();
  const TConvertStatus &s = converter.Status();
  EXPECT_EQ(s.Failed, 7);
  EXPECT_EQ(s.Done, 2);
  EXPECT_EQ(converter.Trace.count("error"), 7);
  // ErrorText holds only the last failure: the serial line (record 8 is Serial 9), CRLF, then the
  // exception message.
  EXPECT_EQ(s.ErrorText, "Serial: 9\r\nrecord 8 failed");
  const QStringList firstFive = {"record 0 failed", "record 1 failed", "record 2 failed",
                                 "record 4 failed", "record 5 failed"};
  EXPECT_EQ(log.Messages(), firstFive);

  log.Clear();
  converter.Run();
  // The second run logs the first five again, so the limit of five applies per run.
  EXPECT_EQ(log.Messages(), firstFive);
  // s refers to the converter's status, so it shows the second run's failures, which started again
  // from zero rather than reaching 14.
  EXPECT_EQ(s.Failed, 7); // counters start again with each run
}

// Record 0 records two failures, so two records minus two failures would reach -1 after the first
// record. Both progress reports show 0 instead, while Failed is 2.
TEST(IterativeConverter, DoneNeverGoesBelowZero) {
  TTableConverter converter;
  converter.Records = 2;
  converter.Counted = 2;
  converter.Failing = {0};
  converter.DoubleFault = 0;
  std::vector<qint64> done;
  converter.Status().OnProgress = [&](TConvertStatus &s) { done.push_back(s.Done); };
  converter.Run();
  EXPECT_EQ(converter.Status().Failed, 2);
  EXPECT_EQ(done, (std::vector<qint64>{0, 0}));
}

// Each row throws from one step. The message reaches the caller, Close still runs and is traced
// last, and no later step such as finish is traced.
TEST(IterativeConverter, FailureOutsideARecordEndsTheRunAfterClose) {
  const struct {
    TFaultAt at;
    int record;
    const char *message;
    QStringList trace;
  } cases[] = {
      {TFaultAt::Open, 0, "open fault", {"open", "close"}},
      {TFaultAt::CountTotal, 0, "count fault", {"open", "count", "close"}},
      {TFaultAt::HasNext, 0, "has-next fault", {"open", "count", "start", "close"}},
      {TFaultAt::Next,
       1,
       "next fault",
       {"open", "count", "start", "next 0", "progress 1", "close"}},
      {TFaultAt::OnProgress,
       0,
       "progress fault",
       {"open", "count", "start", "next 0", "progress 1", "close"}},
      {TFaultAt::EndConvert,
       0,
       "end fault",
       {"open", "count", "start", "next 0", "progress 1", "next 1", "progress 2", "after loop",
        "close"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    TTableConverter converter;
    converter.Records = 2;
    converter.Counted = 2;
    converter.FaultAt = c.at;
    // The fault record matters only for HasNext and Next. Next faults on moving to record 1, after
    // record 0 was done and reported.
    converter.FaultRecord = c.record;
    EXPECT_EQ(MessageOf([&] { converter.Run(); }), c.message);
    EXPECT_EQ(converter.Trace, c.trace);
    // Running is false after a throw, so the converter is free to run again.
    EXPECT_FALSE(converter.Running());
  }
}

// Open throws and then Close throws too. The caller gets Open's exception, and Close's message
// goes to the global error log under a prefix.
TEST(IterativeConverter, CloseFailingAfterAFailureKeepsTheFirstException) {
  GlobalErrors log;
  TTableConverter converter;
  converter.Records = 2;
  converter.FaultAt = TFaultAt::Open;
  converter.CloseRaises = true;
  EXPECT_EQ(MessageOf([&] { converter.Run(); }), "open fault");
  EXPECT_EQ(log.Messages(),
            QStringList({"Closing the conversion after a failure failed too: close fault"}));

  // Without an earlier failure, Close's own exception is the one reported.
  converter.FaultAt = TFaultAt::None;
  // With Open succeeding, the run finishes first and then Close throws, and that exception reaches
  // the caller.
  EXPECT_EQ(MessageOf([&] { converter.Run(); }), "close fault");
  // Trace is never cleared between these runs; the first run never finished, so this one finish is
  // the second run's.
  EXPECT_EQ(converter.Trace.count("finish"), 1);
}

// A Run started from inside record 1 throws the refusal instead of reopening the source, and the
// outer run goes on to do all three records.
TEST(IterativeConverter, RefusesARunInsideItsOwnRun) {
  TTableConverter converter;
  converter.Records = 3;
  converter.Counted = 3;
  QString refused;
  converter.DuringRecord = [&](int record) {
    if (record == 1)
      refused = MessageOf([&] { converter.Run(); });
  };
  EXPECT_TRUE(converter.Run());
  EXPECT_EQ(refused,
            "The conversion is already running; it cannot be started again before it ends.");
  // A single open shows the nested call was refused before Open.
  EXPECT_EQ(converter.Trace.count("open"), 1);
  EXPECT_EQ(converter.Status().Done, 3);
  // Once ended, it runs again.
  converter.DuringRecord = nullptr;
  EXPECT_TRUE(converter.Run());
  // Trace accumulates across runs, so a second open shows the refusal no longer holds once the run
  // has ended.
  EXPECT_EQ(converter.Trace.count("open"), 2);
}
// MarkStart calls OnStart with the status itself, zeroes Done and Failed and clears ErrorText, but
// leaves Total as it was.
TEST(ConvertStatus, MarkStartClearsTheLastRun) {
  TConvertStatus status;
  double now = 5000;
  status.SetClock([&] { return now; });
  status.Total = 9;
  status.Done = 4;
  status.Failed = 2;
  status.ErrorText = "old";
  int started = 0;
  status.OnStart = [&](TConvertStatus &s) {
    ++started;
    EXPECT_EQ(&s, &status);
  };
  status.MarkStart();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(status.Done, 0);
  EXPECT_EQ(status.Failed, 0);
  EXPECT_EQ(status.ErrorText, "");
  EXPECT_EQ(status.Total, 9);
  now = 7250.5;
  // Elapsed is the clock minus the tick taken at MarkStart: 7250.5 - 5000 = 2250.5.
  EXPECT_EQ(status.Elapsed(), 2250.5);
}
