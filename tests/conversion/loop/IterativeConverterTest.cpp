// The conversion loop over an in-memory source: the order of the callbacks,
// what a short, long or unknown count does, failures counted and the first
// five logged, the stop rule, the event pump, and what reaches the caller
// when a run fails.

#include "conversion/loop/IterativeConverter.h"
#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "platform/core/Exception.h"
#include "support/MessageOf.h"
#include "support/QtPrint.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <utility>

namespace {

// Where a test can make the run fail, other than in a record.
enum class TFaultAt { None, Open, CountTotal, HasNext, Next, OnProgress, EndConvert };

// A source of Records records that reports every step it takes in Trace.
class TTableConverter : public TIterativeConverter {
public:
  int Records = 0;
  qint64 Counted = 0;
  std::set<int> Failing; // records whose conversion fails
  TErrorKind FailKind = TErrorKind::General;
  int DoubleFault = -1; // a record counted as two failures
  int StopDuring = -1;  // the record during which Stop is asked
  bool Skip = false;
  TFaultAt FaultAt = TFaultAt::None;
  int FaultRecord = 0; // for HasNext and Next: at which record
  bool CloseRaises = false;
  double MsPerRecord = 0; // time each record takes on the clock below
  std::function<void(int)> DuringRecord;
  std::function<void()> DuringOpen;

  QStringList Trace;
  double Clock = 0;
  int Read = 0; // records Next moved to

  TTableConverter() {
    Status().SetClock([this] { return Clock; });
    Status().OnStart = [this](TConvertStatus &) { Trace << "start"; };
    Status().OnFinish = [this](TConvertStatus &) { Trace << "finish"; };
    Status().OnError = [this](TConvertStatus &) { Trace << "error"; };
    Status().OnProgress = [this](TConvertStatus &s) {
      Trace << QString("progress %1").arg(s.Done);
      if (FaultAt == TFaultAt::OnProgress)
        throw EQuenbyError("progress fault");
    };
  }

  using TIterativeConverter::Counter;

protected:
  void Open() override {
    Trace << "open";
    Read = 0;
    Fault(TFaultAt::Open, "open fault");
    if (DuringOpen)
      DuringOpen();
  }
  void Close() override {
    Trace << "close";
    if (CloseRaises)
      throw EQuenbyError("close fault");
  }
  bool SkipConvert() override { return Skip; }
  void CountTotal() override {
    Trace << "count";
    Fault(TFaultAt::CountTotal, "count fault");
    Status().Total = Counted;
  }
  bool HasNext() override {
    if (Read == FaultRecord)
      Fault(TFaultAt::HasNext, "has-next fault");
    return Read < Records;
  }
  void Next() override {
    if (Read == FaultRecord)
      Fault(TFaultAt::Next, "next fault");
    Trace << QString("next %1").arg(Read);
    ++Read;
  }
  void ConvertOneRecord() override {
    const int record = int(Counter());
    Clock += MsPerRecord;
    if (record == StopDuring)
      Stop();
    if (DuringRecord)
      DuringRecord(record);
    try {
      if (Failing.count(record))
        throw EQuenbyError(QString("record %1 failed").arg(record), FailKind);
    } catch (...) {
      RecordFailure(QString("Serial: %1").arg(record + 1));
      if (record == DoubleFault)
        RecordFailure("again");
    }
  }
  void AfterConvertLoop() override { Trace << "after loop"; }
  void EndConvert() override {
    Fault(TFaultAt::EndConvert, "end fault");
    TIterativeConverter::EndConvert();
  }

private:
  void Fault(TFaultAt at, const char *message) {
    if (FaultAt == at)
      throw EQuenbyError(message);
  }
};

// Holds its records back in groups, as a converter that commits them together
// does: a record is pending until its group is settled, and a failing record
// is reported only then.
class TGroupingConverter : public TTableConverter {
public:
  int GroupSize = 3;

protected:
  void ConvertOneRecord() override {
    Clock += MsPerRecord;
    if (int(Counter()) == StopDuring)
      Stop();
    if (DuringRecord)
      DuringRecord(int(Counter()));
    Group << int(Counter());
    if (Group.size() == GroupSize)
      SettlePending();
  }
  qint64 PendingRecords() const override { return Group.size(); }
  void SettlePending() override {
    if (Group.isEmpty())
      return;
    Trace << QString("settle %1").arg(Group.size());
    for (const int record : std::exchange(Group, {})) {
      try {
        if (Failing.count(record))
          throw EQuenbyError(QString("record %1 failed").arg(record), FailKind);
      } catch (...) {
        RecordFailure(QString("Serial: %1").arg(record + 1));
      }
    }
  }

private:
  QList<int> Group;
};

// The global log's error lines while a test runs.
class GlobalErrors {
public:
  GlobalErrors() {
    Appender.WithErrorLevel();
    TLog::Global().AddAppender(&Appender);
  }
  QStringList Messages() const {
    QStringList messages;
    for (const QString &line : Appender.Lines())
      messages << line.section("[error]\t", 1);
    return messages;
  }
  void Clear() { Appender.Clear(); }

private:
  TMemoryLogAppender Appender;
};

using testenv::MessageOf;

// Runs a function at the next pass of the event loop.
void Post(std::function<void()> call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

// Has the converter read the records, each taking the time given, and post
// during each an event that traces "event N" when the loop lets it run.
void PostEventsWhileReading(TTableConverter &converter, int records, double msPerRecord) {
  converter.Records = records;
  converter.Counted = records;
  converter.MsPerRecord = msPerRecord;
  converter.DuringRecord = [&converter](int record) {
    Post([&converter, record] { converter.Trace << QString("event %1").arg(record); });
  };
}

} // namespace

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
    EXPECT_TRUE(converter.Run());
    const TConvertStatus &s = converter.Status();
    EXPECT_EQ(converter.Read, c.read);
    EXPECT_EQ(s.Total, c.total);
    EXPECT_EQ(s.Done, c.done);
    EXPECT_EQ(s.Failed, c.failed);
    EXPECT_EQ(converter.Trace.filter("progress").size(), c.read);
    EXPECT_EQ(converter.Trace.count("start"), 1);
    EXPECT_EQ(converter.Trace.count("finish"), 1);
    EXPECT_EQ(converter.Trace.last(), "close");
  }
}

TEST(IterativeConverter, CallsItsStepsInOrder) {
  TTableConverter converter;
  converter.Records = 2;
  converter.Counted = 2;
  converter.Failing = {1};
  converter.Run();
  EXPECT_EQ(converter.Trace,
            QStringList({"open", "count", "start", "next 0", "progress 1", "next 1", "error",
                         "progress 1", "after loop", "finish", "close"}));

  TTableConverter skipped;
  skipped.Records = 2;
  skipped.Skip = true;
  EXPECT_TRUE(skipped.Run());
  EXPECT_EQ(skipped.Trace, QStringList({"open", "close"}));
}

TEST(IterativeConverter, StopsBeforeTheNextRecordAndReportsTheStoppedOne) {
  TTableConverter converter;
  converter.Records = 5;
  converter.Counted = 5;
  converter.StopDuring = 2;
  converter.Run();
  EXPECT_EQ(converter.Trace.mid(converter.Trace.indexOf("next 2")),
            QStringList({"next 2", "progress 3", "after loop", "finish", "close"}));
  EXPECT_TRUE(converter.Stopped());

  // The next run starts afresh and reads everything.
  converter.StopDuring = -1;
  converter.Trace.clear();
  converter.Run();
  EXPECT_FALSE(converter.Stopped());
  EXPECT_EQ(converter.Read, 5);
  EXPECT_EQ(converter.Status().Done, 5);
}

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
      EXPECT_EQ(converter.Read, 3);
      EXPECT_EQ(converter.Status().Done, 2);
      EXPECT_EQ(converter.Status().Failed, 0);
      EXPECT_EQ(converter.Trace.count("error"), 0);
      EXPECT_EQ(converter.Trace.count("finish"), 0);
      EXPECT_EQ(converter.Trace.last(), "close");
    } else {
      EXPECT_TRUE(converter.Run());
      EXPECT_EQ(converter.Status().Done, 3);
      EXPECT_EQ(converter.Status().Failed, 3);
    }
    EXPECT_TRUE(converter.Begun());
  }
}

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
  EXPECT_EQ(converter.Read, 0) << "the request holds for a later run";
  TIterativeConverter::ClearStopAll();
  EXPECT_TRUE(converter.Run());
  EXPECT_EQ(converter.Read, 5);
}

// Opening may wait long (a count, a first row): a Stop meanwhile holds for the
// run, whose wait it may have cancelled, and the run's time is the time the
// user waited. A cancel nobody asked for is a failure.
TEST(IterativeConverter, AStopWhileTheSourceOpensHoldsForTheRun) {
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
      EXPECT_EQ(converter.Status().Total, c.cancelled ? -1 : 3);
      EXPECT_EQ(elapsedAtFinish, 1000) << "the opening is part of the run's time";
    } else {
      EXPECT_EQ(MessageOf([&] { converter.Run(); }), "canceling statement due to user request");
    }
    EXPECT_EQ(converter.Read, 0);
    EXPECT_EQ(converter.Status().Done, 0);
    EXPECT_EQ(converter.Trace, c.trace);
  }
}

TEST(IterativeConverter, StopBeforeARunDoesNotStopIt) {
  TTableConverter converter;
  converter.Records = 3;
  converter.Counted = 3;
  converter.Stop();
  converter.Run();
  EXPECT_EQ(converter.Status().Done, 3);
}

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
  EXPECT_EQ(s.ErrorText, "Serial: 9\r\nrecord 8 failed");
  const QStringList firstFive = {"record 0 failed", "record 1 failed", "record 2 failed",
                                 "record 4 failed", "record 5 failed"};
  EXPECT_EQ(log.Messages(), firstFive);

  log.Clear();
  converter.Run();
  EXPECT_EQ(log.Messages(), firstFive);
  EXPECT_EQ(s.Failed, 7); // counters start again with each run
}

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
    converter.FaultRecord = c.record;
    EXPECT_EQ(MessageOf([&] { converter.Run(); }), c.message);
    EXPECT_EQ(converter.Trace, c.trace);
    EXPECT_FALSE(converter.Running());
  }
}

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
  EXPECT_EQ(MessageOf([&] { converter.Run(); }), "close fault");
  EXPECT_EQ(converter.Trace.count("finish"), 1);
}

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
  EXPECT_EQ(converter.Trace.count("open"), 1);
  EXPECT_EQ(converter.Status().Done, 3);
  // Once ended, it runs again.
  converter.DuringRecord = nullptr;
  EXPECT_TRUE(converter.Run());
  EXPECT_EQ(converter.Trace.count("open"), 2);
}

TEST(IterativeConverter, LetsEventsThroughOnlyAfterMoreThanASecond) {
  const struct {
    double msPerRecord;
    int records;
    // After which records pending events ran: the events posted during a
    // record are named by it.
    QStringList trace;
  } cases[] = {
      {600,
       4,
       {"next 0", "next 1", "event 0", "event 1", "next 2", "next 3", "event 2", "event 3"}},
      {500, 4, {"next 0", "next 1", "next 2", "event 0", "event 1", "event 2", "next 3"}},
      {1001, 2, {"next 0", "event 0", "next 1", "event 1"}},
      {0, 3, {"next 0", "next 1", "next 2"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.msPerRecord);
    TTableConverter converter;
    PostEventsWhileReading(converter, c.records, c.msPerRecord);
    converter.Run();
    EXPECT_EQ(converter.Trace.filter(QRegularExpression("^(next|event)")), c.trace);
    QCoreApplication::processEvents(); // events still pending belong to this case
  }
}

TEST(IterativeConverter, StopFromAnEventEndsTheRunAtTheNextRecord) {
  TTableConverter converter;
  converter.Records = 5;
  converter.Counted = 5;
  converter.MsPerRecord = 1500;
  Post([&converter] { converter.Stop(); });
  converter.Run();
  EXPECT_EQ(converter.Read, 1);
  EXPECT_EQ(converter.Status().Done, 1);
  EXPECT_EQ(converter.Status().Total, 5);
  EXPECT_EQ(converter.Trace.count("finish"), 1);
}

TEST(IterativeConverter, PendingRecordsCountOnlyOnceSettled) {
  const struct {
    const char *name;
    int records;
    std::set<int> failing;
    int stopDuring;
    double msPerRecord;
    QStringList trace; // settles, progress and events, in order
    qint64 done;
    qint64 failed;
  } cases[] = {
      {"groups, then the rest after the loop",
       5,
       {1},
       -1,
       0,
       {"progress 0", "progress 0", "settle 3", "error", "progress 2", "progress 2", "progress 2",
        "settle 2", "after loop"},
       4,
       1},
      {"a stop settles the group it cut short",
       5,
       {},
       0,
       0,
       {"progress 0", "settle 1", "after loop"},
       1,
       0},
      {"settled before events are let through",
       4,
       {},
       -1,
       600,
       {"progress 0", "settle 2", "progress 2", "event 0", "event 1", "progress 2", "settle 2",
        "progress 4", "event 2", "event 3", "after loop"},
       4,
       0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TGroupingConverter converter;
    PostEventsWhileReading(converter, c.records, c.msPerRecord);
    converter.Failing = c.failing;
    converter.StopDuring = c.stopDuring;
    converter.Run();
    EXPECT_EQ(converter.Trace.filter(QRegularExpression("^(settle|progress|event|error|after)")),
              c.trace);
    EXPECT_EQ(converter.Status().Done, c.done);
    EXPECT_EQ(converter.Status().Failed, c.failed);
    QCoreApplication::processEvents(); // events still pending belong to this case
  }
}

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
  EXPECT_EQ(status.Elapsed(), 2250.5);
}
