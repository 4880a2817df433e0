// The merge: the statement it runs for a condition, the exact bytes of the
// merged file (each value and CR LF, nothing for NULL), the failures that end
// the run before it starts, a stop, and memory that stays flat however large
// the result.

#include "conversion/export/LobMerger.h"
#include "db/PostgresDBDictionary.h"
#include "platform/data/PgConnection.h"
#include "support/QtPrint.h"

#include "LobRunFixture.h"

#include <QFileInfo>

using namespace testenv;
using lobtest::CreateLargeValueTable;
using lobtest::MessageOf;
using lobtest::TMemoryPeak;
using lobtest::TRunTrace;

namespace {

// One mebibyte, the size of each value in the large table, used for the size and offset
// arithmetic.
constexpr qint64 MiB = 1024 * 1024;

// A blank condition adds nothing. A condition whose first word is "where", in any case, is
// appended as it stands, leading spaces included. Anything else is prefixed with "where", even
// "whereabouts" and "limit 10". The table name's quote is doubled inside its quoted identifier.
TEST(LobMergerStatement, ConditionFollowsTheTableWithOrWithoutWhere) {
  const struct {
    const char *where;
    const char *sql;
  } cases[] = {
      {"", R"(select "Data" from "s"."a""b")"},
      {" \t ", R"(select "Data" from "s"."a""b")"},
      {"  WHERE id > 5", R"(select "Data" from "s"."a""b"   WHERE id > 5)"},
      {"where(id>1)", R"(select "Data" from "s"."a""b" where(id>1))"},
      {"id > 5", R"(select "Data" from "s"."a""b" where id > 5)"},
      {"whereabouts = 1", R"(select "Data" from "s"."a""b" where whereabouts = 1)"},
      {"limit 10", R"(select "Data" from "s"."a""b" where limit 10)"},
  };
  // No server is reached here: the statement is built from the provider name and the dictionary
  // alone.
  TDBConnection connection;
  connection.SetProviderName("PostgreSQL");
  TPostgresDBDictionary dictionary;
  dictionary.SetConnection(&connection);
  TLobMerger merger(&connection);
  merger.SetSchema("s");
  merger.SetTable("a\"b");
  merger.SetLobField("Data");
  for (const auto &c : cases) {
    merger.SetWhere(c.where);
    EXPECT_EQ(merger.Statement(dictionary), QString::fromUtf8(c.sql)) << c.where;
  }
}

// Table m holds four rows whose data and body are a short value, NULL, an empty value and a longer
// one, so each of these cases appears in the merged bytes.
class LobMergerTest : public PgSchemaTest {
protected:
  static void SetUpTestSuite() {
    PgSchemaTest::SetUpTestSuite();
    Admin().Exec("create table " + T("m") + " (id int, data bytea, body text, n int)");
    const QList<QByteArray> values{QByteArray("A\0\r\n", 4), QByteArray(), QByteArray(""),
                                   RandomBytes(3000, 7)};
    for (int id = 1; id <= values.size(); ++id)
      Admin().InsertBytes(T("m"), "data", id, values[id - 1]);
    // Row 2 is first written empty, then set to NULL, so that NULL stays distinct from row 3's
    // empty value.
    Admin().Exec("update " + T("m") + " set data = null where id = 2");
    // 'A', NULL, '' and two characters outside ASCII.
    Admin().Exec("update " + T("m") +
                 " set body = (array['A', null, '', convert_from(decode('c3a4e4b896', 'hex'),"
                 " 'UTF8')])[id]");
  }

  static QString T(const QString &table) { return Schema() + "." + table; }

  void SetUp() override { Connection = ConnectToTestServer(); }

  // Merges the table's field into Output() in id order unless where says otherwise.
  TRunTrace Merge(const QString &field, const QString &where = "id > 0 order by id",
                  const QString &table = "m") {
    // Each call makes a new merger, so Merger->Status() afterwards reads this run alone.
    Merger = std::make_unique<TLobMerger>(Connection.get());
    Merger->SetSchema(Schema());
    Merger->SetTable(table);
    Merger->SetWhere(where);
    Merger->SetLobField(field);
    Merger->SetFileName(Output());
    TRunTrace trace;
    trace.Bind(Merger->Status());
    EXPECT_TRUE(Merger->Run());
    return trace;
  }

  QString Output() const { return Dir.File("merged.out"); }

  // A plain query answering on the same connection shows that the run left no result being read.
  void ExpectConnectionFree() {
    EXPECT_EQ(Connection->Pg().FirstValue("select 42"), QString("42"));
  }

  TempDir Dir;
  std::unique_ptr<TDBConnection> Connection;
  std::unique_ptr<TLobMerger> Merger;
};

TEST_F(LobMergerTest, EachValueFollowedByCrLfAndNothingForNull) {
  const TRunTrace trace = Merge("data");
  EXPECT_EQ(trace.TotalAtStart, 4);
  EXPECT_EQ(Merger->Status().Done, 4);
  EXPECT_EQ(Merger->Status().Failed, 0);
  // The expected bytes are row 1's 4 bytes and CR LF, nothing at all for NULL row 2 (not even CR
  // LF), CR LF for empty row 3, then row 4 and CR LF. Done still counts all 4 rows.
  EXPECT_EQ(ReadAll(Output()),
            QByteArray("A\0\r\n\r\n", 6) + "\r\n" + RandomBytes(3000, 7) + "\r\n");

  // A text field gives its UTF-8 bytes, with no byte-order mark.
  Merge("body");
  EXPECT_EQ(ReadAll(Output()), QByteArray("A\r\n") + "\r\n" + "\xC3\xA4\xE4\xB8\x96\r\n");
  ExpectConnectionFree();
}

// Trailing semicolons, a line comment and a block comment must not upset the count query or the
// read. The size 4+2+2+3000+2 = 3010 is the same merge as above.
TEST_F(LobMergerTest, EveryRowWhateverTheCountMakesOfTheCondition) {
  for (const char *where : {"id > 0 order by id;;", "id > 0 order by id -- all of them",
                            "  WHERE id > 0 order by id /* all */"}) {
    SCOPED_TRACE(where);
    const TRunTrace trace = Merge("data", where);
    EXPECT_EQ(trace.TotalAtStart, 4);
    EXPECT_EQ(Merger->Status().Done, 4);
    EXPECT_EQ(QFileInfo(Output()).size(), 4 + 2 + 2 + 3000 + 2);
  }
}

// The count is asked before the rows are read: a condition that selects more
// rows the second time is read to its end.
TEST_F(LobMergerTest, RowsBeyondTheCountAreMergedToo) {
  Admin().Exec("create table " + T("many") + " (id int, data bytea)");
  Admin().Exec("insert into " + T("many") + " select g, 'v' from generate_series(1, 12) g");
  // The sequence yields 3 to the count query and 10 to the read, so the count says 3 while 10 rows
  // are merged and Total ends at 10.
  Admin().Exec("create sequence " + T("grow") + " start 3 increment 7");
  const TRunTrace trace =
      Merge("data", "id <= (select nextval('" + T("grow") + "')) order by id", "many");
  EXPECT_EQ(trace.TotalAtStart, 3);
  EXPECT_EQ(Merger->Status().Done, 10);
  EXPECT_EQ(Merger->Status().Total, 10);
  EXPECT_EQ(ReadAll(Output()), QByteArray("v\r\n").repeated(10));
}

// An empty result still starts and finishes once and truncates an older file to zero bytes.
TEST_F(LobMergerTest, NoRowReplacesTheFileWithAnEmptyOne) {
  WriteAll(Output(), "an older merge");
  const TRunTrace trace = Merge("data", "id < 0");
  EXPECT_EQ(trace.Starts, 1);
  EXPECT_EQ(trace.Finishes, 1);
  EXPECT_EQ(Merger->Status().Done, 0);
  EXPECT_TRUE(QFileInfo::exists(Output()));
  EXPECT_EQ(ReadAll(Output()), QByteArray());
}

// Each case must throw from Run before any start is reported: an unknown column in the condition,
// an int field, and a file in a folder that does not exist.
TEST_F(LobMergerTest, WhatEndsTheRunBeforeItStarts) {
  const struct {
    const char *message;
    const char *field;
    const char *where;
    QString fileName;
  } cases[] = {
      {"column \"nope\" does not exist", "data", "nope = 1", {}},
      {"Field \"n\" is not a LOB field.", "n", "", {}},
      {"Cannot create file \"", "data", "", Dir.File("missing/merged.out")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    TLobMerger merger(Connection.get());
    merger.SetSchema(Schema());
    merger.SetTable("m");
    merger.SetLobField(c.field);
    merger.SetWhere(c.where);
    merger.SetFileName(c.fileName.isEmpty() ? Output() : c.fileName);
    TRunTrace trace;
    trace.Bind(merger.Status());
    const QString message = MessageOf([&] { merger.Run(); });
    EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
    EXPECT_EQ(trace.Starts, 0);
    // Output() is checked even in the third case, whose file lies elsewhere. It shows that no
    // merge file appeared in the default place.
    EXPECT_FALSE(QFileInfo::exists(Output())) << "a failing statement creates no file";
    ExpectConnectionFree();
  }
}

TEST_F(LobMergerTest, AStoppedMergeKeepsWhatItWrote) {
  TLobMerger merger(Connection.get());
  merger.SetSchema(Schema());
  merger.SetTable("m");
  merger.SetLobField("data");
  // Descending order puts row 4's 3000 bytes first and empty row 3 second, and these two are all
  // the file may hold.
  merger.SetWhere("true order by id desc");
  merger.SetFileName(Output());
  TRunTrace trace;
  trace.Bind(merger.Status());
  // The stop is asked for at the first progress report.
  trace.OnProgress = [&](TConvertStatus &) { merger.Stop(); };
  EXPECT_TRUE(merger.Run());
  EXPECT_EQ(trace.Finishes, 1);
  // The first value is written as the run opens, the second by the first step.
  EXPECT_EQ(ReadAll(Output()), RandomBytes(3000, 7) + "\r\n" + "\r\n");
  ExpectConnectionFree();
}

// Once a value cannot be written no later one may follow the values before
// it: the run ends at the first failed write, the file holding whole values.
TEST_F(LobMergerTest, TheFirstFailedWriteEndsTheRunWithWholeValuesOnly) {
  // The run must throw a file-system error naming the file and the system's reason. It must add no
  // per-row error, and Done must equal the count of whole values the file keeps.
  const auto mergeEnds = [this](const QString &table, const QString &fileName,
                                const QString &reason, const QByteArray &kept, qint64 done) {
    TLobMerger merger(Connection.get());
    merger.SetSchema(Schema());
    merger.SetTable(table);
    merger.SetLobField("data");
    // This order puts row 1 first and row 4 second, so the 2000-byte limit passes row 1's 6 bytes
    // and fails on row 4's 3000.
    merger.SetWhere("id > 0 order by case id when 1 then 0 when 4 then 1 else 2 end, id");
    merger.SetFileName(fileName);
    TRunTrace trace;
    trace.Bind(merger.Status());
    try {
      merger.Run();
      ADD_FAILURE() << "the run went on";
    } catch (const EQuenbyError &e) {
      EXPECT_EQ(e.Kind(), TErrorKind::FileSystem);
      EXPECT_EQ(e.Message(), "Cannot write to file \"" + fileName + "\": " + reason);
    }
    EXPECT_EQ(trace.Errors, QStringList());
    EXPECT_EQ(merger.Status().Done, done);
    EXPECT_EQ(Sha256Hex(ReadAll(fileName)), Sha256Hex(kept));
    ExpectConnectionFree();
  };
  {
    // Row 1 only: row 4, second in this order, crosses the limit. Done
    // counts the values the file holds.
    const lobtest::TFileSizeLimit limit(2000);
    mergeEnds("m", Output(), "File too large", QByteArray("A\0\r\n\r\n", 6), 1);
  }
  // Two values of 400 KiB fill most of a 1 MiB disk; the third does not fit.
  Admin().Exec("create table " + T("mfat") + " (id int, data bytea)");
  for (int id = 1; id <= 3; ++id)
    Admin().InsertBytes(T("mfat"), "data", id, RandomBytes(400 * 1024, quint32(id)));
  // Two values of 409600 bytes plus CR LF each, 819204 bytes in all, are written to the 1m disk
  // before the third fails.
  lobtest::TTestDisk disk(lobtest::TTestDisk::Small, "1m");
  ASSERT_TRUE(disk.Ready());
  mergeEnds("mfat", disk.File("merged.out"), "No space left on device",
            RandomBytes(400 * 1024, 1) + "\r\n" + RandomBytes(400 * 1024, 2) + "\r\n", 2);
  Admin().Exec("drop table " + T("mfat"));
}

TEST_F(LobMergerTest, ATableFarLargerThanMemoryStreamsThrough) {
  constexpr int Rows = 300;
  CreateLargeValueTable(T("mbig"), Rows);
  TMemoryPeak memory;
  Merger = std::make_unique<TLobMerger>(Connection.get());
  Merger->SetSchema(Schema());
  Merger->SetTable("mbig");
  Merger->SetWhere("true order by id");
  Merger->SetLobField("data");
  Merger->SetFileName(Output());
  TRunTrace trace;
  trace.Bind(Merger->Status());
  memory.Watch(trace);
  EXPECT_TRUE(Merger->Run());
  EXPECT_EQ(Merger->Status().Done, Rows);
  // Each row adds MiB bytes and CR LF, so 300 rows make 300 × 1048578 bytes. Row id starts at (id
  // - 1) × (MiB + 2), which for row 300 is 299 × 1048578.
  EXPECT_EQ(QFileInfo(Output()).size(), Rows * (MiB + 2));
  QFile merged(Output());
  ASSERT_TRUE(merged.open(QIODevice::ReadOnly));
  for (int id : {1, 300}) {
    merged.seek((id - 1) * (MiB + 2));
    EXPECT_EQ(Sha256Hex(merged.read(MiB)).toLatin1(),
              Admin().Value(QString("select encode(sha256(data), 'hex') from %1 where id = %2")
                                .arg(T("mbig"))
                                .arg(id)));
    // The two bytes after each value are its CR LF, which also shows the value was not cut short.
    EXPECT_EQ(merged.read(2), "\r\n");
  }
  memory.ExpectStreamed(Rows);
  Admin().Exec("drop table " + T("mbig"));
}

} // namespace
