// The conversion loop and the event loop: when pending events are let
// through during a run, a Stop posted as an event, and records a converter
// holds back until their group is settled.

#include "conversion/loop/IterativeConverterFixture.h"

#include "conversion/loop/IterativeConverter.h"
#include "support/QtPrint.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <set>
#include <utility>

using namespace looptest;

namespace {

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

} // namespace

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
