// Files written while the next rows arrive, reported as if one row were done
// after the other, and memory that stays flat however large the result.

#include "conversion/export/LobExporterFixture.h"

using namespace exporttest;

namespace {

// Files are written while the next rows arrive; what a run reports stays as
// if one row were done after the other: failures in row order with their own
// numbers, and Done counting complete files only, also when stopped.
class LobExporterQueueTest : public LobExporterTest {
protected:
  static constexpr int Rows = 300;
  static constexpr int Size = 16 * 1024;

  static void SetUpTestSuite() {
    LobExporterTest::SetUpTestSuite();
    // 4.7 MiB in all: more than the writes may hold waiting at once.
    Admin().Exec("create table " + T("many") + " (id int, data bytea)");
    Admin().Exec(QString("insert into %1 select g, decode(repeat(lpad(to_hex(g), 8, '0'), %2), "
                         "'hex') from generate_series(1, %3) g")
                     .arg(T("many"))
                     .arg(Size / 4)
                     .arg(Rows));
  }

  static QByteArray ValueOf(int id) {
    return QByteArray::fromHex(QString("%1").arg(id, 8, 16, QChar('0')).toLatin1())
        .repeated(Size / 4);
  }

  TLobExportSession ManyTask() const {
    TLobExportSession task = Task();
    task.Query = "select id, data from " + T("many") + " order by id";
    return task;
  }

  // The files are rows 1 to count, less the skipped ones, each whole.
  void ExpectRows(qint64 count, const QList<int> &skipped = {}) {
    QStringList expected;
    for (int id = 1; id <= count; ++id)
      if (!skipped.contains(id))
        expected << QString("%1.dat").arg(id);
    expected.sort();
    EXPECT_EQ(FilesBelow(Out()), expected);
    for (int id = 1; id <= count; ++id) {
      if (!skipped.contains(id)) {
        ASSERT_EQ(ReadAll(Out() + QString("/%1.dat").arg(id)), ValueOf(id)) << "row " << id;
      }
    }
  }
};

TEST_F(LobExporterQueueTest, FailedFilesAreReportedInRowOrderWithTheirOwnNumbers) {
  const QList<int> blocked{2, 77, 150, 299};
  for (int id : blocked)
    ASSERT_TRUE(QDir().mkpath(Out() + QString("/%1.dat").arg(id)));
  TLobExportSession task = ManyTask();
  const TRunTrace trace = Export(task);
  EXPECT_EQ(Done, Rows - blocked.size());
  EXPECT_EQ(Failed, blocked.size());
  ASSERT_EQ(trace.Errors.size(), blocked.size());
  for (int i = 0; i < blocked.size(); ++i)
    EXPECT_TRUE(trace.Errors[i].startsWith(QString("Serial: %1\r\n").arg(blocked[i])))
        << trace.Errors[i].toStdString();
  for (int id : blocked)
    ASSERT_TRUE(QDir(Out() + QString("/%1.dat").arg(id)).removeRecursively());
  ExpectRows(Rows, blocked);
  ExpectConnectionFree();
}

TEST_F(LobExporterQueueTest, AStopWritesWhatWasReceivedAndDoneCountsTheFiles) {
  TLobExportSession task = ManyTask();
  TLobExporter exporter(Connection.get());
  exporter.ExportSession = &task;
  TRunTrace trace;
  trace.Bind(exporter.Status());
  qint64 doneAtProgress = 0;
  trace.OnProgress = [&](TConvertStatus &s) {
    // Done never counts a file not yet complete.
    EXPECT_LE(s.Done, FilesBelow(Out()).size());
    EXPECT_GE(s.Done, doneAtProgress);
    doneAtProgress = s.Done;
    if (s.Done >= 20)
      exporter.Stop();
  };
  EXPECT_TRUE(exporter.Run());
  const qint64 done = exporter.Status().Done;
  EXPECT_GE(done, 20);
  EXPECT_LT(done, Rows);
  EXPECT_EQ(exporter.Status().Failed, 0);
  ExpectRows(done);
  ExpectConnectionFree();

  trace.OnProgress = nullptr;
  EXPECT_TRUE(exporter.Run());
  EXPECT_EQ(exporter.Status().Done, Rows);
  ExpectRows(Rows);
}

TEST_F(LobExporterTest, ATableFarLargerThanMemoryStreamsThrough) {
  constexpr int Rows = 300;
  CreateLargeValueTable(T("big"), Rows);
  TLobExportSession task = Task();
  task.Query = "select id, data from " + T("big") + " order by id";
  task.SetSubFolderCreateType(TSubFolderCreateType::Blocks);
  task.SubCount = 100;
  TMemoryPeak memory;
  TLobExporter exporter(Connection.get());
  exporter.ExportSession = &task;
  TRunTrace trace;
  trace.Bind(exporter.Status());
  memory.Watch(trace);
  EXPECT_TRUE(exporter.Run());
  EXPECT_EQ(exporter.Status().Done, Rows);
  EXPECT_EQ(exporter.Status().Failed, 0);
  const QStringList files = FilesBelow(Out());
  ASSERT_EQ(files.size(), Rows);
  for (const QString &file : files)
    ASSERT_EQ(QFileInfo(Out() + "/" + file).size(), MiB) << file.toStdString();
  for (int id : {1, 150, 300})
    EXPECT_EQ(Sha256Hex(ReadAll(Out() + "/" + BlockSubFolder(id, 100) + QString("/%1.dat").arg(id)))
                  .toLatin1(),
              Admin().Value(QString("select encode(sha256(data), 'hex') from %1 where id = %2")
                                .arg(T("big"))
                                .arg(id)));
  memory.ExpectStreamed(Rows);
  Admin().Exec("drop table " + T("big"));
}

} // namespace
