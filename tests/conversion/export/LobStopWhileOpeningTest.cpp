// A Stop while an export or a merge opens: its count of the rows, or its wait
// for the first row, may take long (a slow condition), and on a connection of
// a windowed run the Stop cancels that wait. The run then ends at once as a
// stopped run, nothing written (a merge's earlier file left as it was), and
// the connection is free again.

#include "conversion/export/LobExporter.h"
#include "conversion/export/LobMerger.h"
#include "conversion/sessions/LobExportSession.h"
#include "platform/data/PgConnection.h"
#include "support/QtPrint.h"

#include "LobRunFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

using namespace testenv;
using lobtest::FilesBelow;
using lobtest::TRunTrace;

namespace {

// Each of the table's rows costs its condition this long, so that counting
// or reaching the first row takes far longer than a Stop needs.
constexpr int Rows = 200;
constexpr char SleepPerRow[] = "0.05";
constexpr qint64 WholeWaitMs = 10000; // Rows × SleepPerRow
constexpr int StopAfterMs = 300;
constexpr int FirstRowBytes = 64 * 1024;

class LobStopWhileOpeningTest : public PgSchemaTest {
protected:
  static void SetUpTestSuite() {
    PgSchemaTest::SetUpTestSuite();
    Admin().Exec("create table " + T("slow") + " (id int, data bytea)");
    // The server sends rows as its buffer fills: the first two rows take it
    // several times over, so the first arrives whole at once.
    Admin().Exec("insert into " + T("slow") +
                 " select g, case when g <= 2 then convert_to(repeat('x', " +
                 QString::number(FirstRowBytes) +
                 "), 'UTF8') else convert_to(g::text, 'UTF8') end from generate_series(1, " +
                 QString::number(Rows) + ") g");
    // Slow for every row, in the count and in the rows alike.
    Admin().Exec("create function " + T("slow_row") +
                 "(id int) returns boolean language plpgsql volatile as $$ begin perform "
                 "pg_sleep(" +
                 SleepPerRow + "); return true; end $$");
    // Only the last rows pass, and only reading them is slow: the count is
    // quick and the first row comes late.
    Admin().Exec("create function " + T("slow_fetch") +
                 "(id int) returns boolean language plpgsql volatile as $$ begin if "
                 "current_query() not like 'SELECT count(*) FROM (%' then perform pg_sleep(" +
                 SleepPerRow + "); end if; return id > " + QString::number(Rows - 10) + "; end $$");
  }

  static QString T(const QString &name) { return Schema() + "." + name; }

  void SetUp() override {
    Connection = ConnectToTestServer();
    // As in a windowed run: a statement that waits lets events through.
    Connection->Pg().SetResponsive(true);
  }

  // Runs the converter, asking it to stop a moment after it started; how
  // long the run took.
  qint64 RunStoppedEarly(TIterativeConverter &converter, TRunTrace &trace) {
    trace.Bind(converter.Status());
    QTimer::singleShot(StopAfterMs, [&converter] { converter.Stop(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(converter.Run());
    return timer.elapsed();
  }

  void ExpectStoppedAtOnce(qint64 elapsedMs, const TRunTrace &trace,
                           const TIterativeConverter &converter) {
    EXPECT_LT(elapsedMs, WholeWaitMs / 2) << "the wait was not cancelled";
    EXPECT_TRUE(converter.Stopped());
    EXPECT_EQ(trace.Starts, 1);
    EXPECT_EQ(trace.Finishes, 1);
    EXPECT_EQ(trace.Progresses, 0);
    EXPECT_EQ(converter.Status().Done, 0);
    EXPECT_EQ(converter.Status().Failed, 0);
    EXPECT_EQ(Connection->Pg().FirstValue("select 42"), QString("42"));
  }

  TempDir Dir;
  std::unique_ptr<TDBConnection> Connection;
};

// The count waits for every row's condition; reaching the first row waits
// for the rows before it that do not pass.
const struct {
  const char *wait;
  const char *condition;
} Waits[] = {
    {"the count", "slow_row(id)"},
    {"the first row", "slow_fetch(id)"},
};

TEST_F(LobStopWhileOpeningTest, ExportWritesNoFile) {
  for (const auto &w : Waits) {
    SCOPED_TRACE(w.wait);
    const QString out = Dir.File(QString("out-%1").arg(w.condition).remove('(').remove(')'));
    ASSERT_TRUE(QDir().mkpath(out));
    TLobExportSession task;
    task.FromType = TFromType::Query;
    task.Query = "select id, data from " + T("slow") + " where " + Schema() + "." + w.condition;
    task.LobField = "data";
    task.NameType = TNameType::BySerial;
    task.ExtType = TExtType::Custom;
    task.Ext = "dat";
    task.UnloadFolder = out;
    TLobExporter exporter(Connection.get());
    exporter.ExportSession = &task;
    TRunTrace trace;

    const qint64 elapsed = RunStoppedEarly(exporter, trace);

    ExpectStoppedAtOnce(elapsed, trace, exporter);
    EXPECT_EQ(FilesBelow(out), QStringList());
  }
}

TEST_F(LobStopWhileOpeningTest, MergeLeavesAnEarlierFileAsItWas) {
  for (const auto &w : Waits) {
    SCOPED_TRACE(w.wait);
    const QString output = Dir.File("merged.out");
    WriteAll(output, "an earlier merge");
    TLobMerger merger(Connection.get());
    merger.SetSchema(Schema());
    merger.SetTable("slow");
    merger.SetLobField("data");
    merger.SetWhere(Schema() + "." + w.condition);
    merger.SetFileName(output);
    TRunTrace trace;

    const qint64 elapsed = RunStoppedEarly(merger, trace);

    ExpectStoppedAtOnce(elapsed, trace, merger);
    EXPECT_EQ(ReadAll(output), "an earlier merge");
  }
}

// Once the run has its first row, a Stop while the next one is awaited
// cancels that wait too: the rows received are written, no more.
TEST_F(LobStopWhileOpeningTest, StopWhileTheNextRowIsAwaitedKeepsTheRowsBefore) {
  const QString output = Dir.File("merged.out");
  TLobMerger merger(Connection.get());
  merger.SetSchema(Schema());
  merger.SetTable("slow");
  merger.SetLobField("data");
  // The first rows at once, the next only after the slow rows before it.
  merger.SetWhere("id <= 2 or (id > 2 and " + Schema() + ".slow_fetch(id))");
  merger.SetFileName(output);
  TRunTrace trace;
  trace.Bind(merger.Status());
  QTimer::singleShot(StopAfterMs, [&merger] { merger.Stop(); });
  QElapsedTimer timer;
  timer.start();

  EXPECT_TRUE(merger.Run());

  EXPECT_LT(timer.elapsed(), WholeWaitMs / 2);
  EXPECT_EQ(trace.Finishes, 1);
  // The server may hold back the second row with the rest; each row
  // received is written whole.
  const qint64 done = merger.Status().Done;
  EXPECT_TRUE(done == 1 || done == 2) << done;
  EXPECT_EQ(merger.Status().Failed, 0);
  EXPECT_EQ(ReadAll(output), (QByteArray(FirstRowBytes, 'x') + "\r\n").repeated(done));
  EXPECT_EQ(Connection->Pg().FirstValue("select 42"), QString("42"));
}

} // namespace
