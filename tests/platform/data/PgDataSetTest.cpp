#include "platform/data/PgDataSet.h"
#include "DataFixture.h"
#include "platform/data/PgDataSetModel.h"
#include "platform/data/PgReader.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using testenv::RandomBytes;
using testenv::Sha256Hex;

namespace {

constexpr int ManyRows = 1000;
constexpr qint64 KiB = 1024;

class DataSetTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    const QString s = Schema();
    for (const QString &sql : {
             QString("CREATE TABLE %1.people (id int PRIMARY KEY, name text CHECK (length(name) < "
                     "20), born date, rank int DEFAULT 7)"),
             QString("CREATE TABLE %1.nokey (id int, name text)"),
             QString("CREATE TABLE %1.pair (a int, b int, name text, PRIMARY KEY (a, b))"),
             QString("CREATE TABLE %1.\"a\"\"b\" (id int PRIMARY KEY, \"x\"\"y\" text)"),
             QString("CREATE VIEW %1.people_view AS SELECT * FROM %1.people"),
             QString("CREATE TABLE %1.many (id int PRIMARY KEY, name text)"),
             QString("INSERT INTO %1.many SELECT g, 'n' || g FROM generate_series(1, ") +
                 QString::number(ManyRows) + ") g",
             QString("CREATE TABLE %1.lobs (id int PRIMARY KEY, data bytea, memo text)"),
             QString("INSERT INTO %1.nokey VALUES (1, 'one')"),
             QString("INSERT INTO %1.pair VALUES (1, 1, 'one'), (1, 2, 'two')"),
             QString("INSERT INTO %1.\"a\"\"b\" VALUES (1, 'old')"),
         })
      Admin().Exec(sql.arg(s));
    // Values over the threshold (with NUL bytes and multi-byte text), a short
    // one, and NULLs.
    Admin().InsertBytes(s + ".lobs", "data", 1, BigBytes());
    Admin().Exec(
        QString("UPDATE %1.lobs SET memo = repeat('\u00e9t\u00e9 ', 100000) WHERE id = 1").arg(s));
    Admin().InsertBytes(s + ".lobs", "data", 2, QByteArray("\0\1\2", 3));
    Admin().Exec(QString("UPDATE %1.lobs SET memo = 'short' WHERE id = 2").arg(s));
    Admin().Exec(QString("INSERT INTO %1.lobs VALUES (3, NULL, NULL)").arg(s));
  }

  void SetUp() override {
    DataTest::SetUp();
    Admin().Exec(QString("TRUNCATE %1.people").arg(Schema()));
    Admin().Exec(QString("INSERT INTO %1.people VALUES (1, 'Ann', '1990-01-02', 1), "
                         "(2, 'Bob', NULL, 2), (3, 'Cid', '2000-12-31', 3)")
                     .arg(Schema()));
  }

  static QByteArray BigBytes() { return RandomBytes(300 * KiB, 5) + QByteArray(10, '\0'); }

  static QByteArray ServerValue(const QString &sql) { return Admin().Value(sql.arg(Schema())); }

  TPgDataSet Data{Conn};
};

TEST_F(DataSetTest, PostsAnEditedTextCellByItsKey) {
  Data.Open("select * from " + T("people") + " order by id;");
  ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
  EXPECT_EQ(Data.TableName(), QString("\"%1\".\"people\"").arg(Schema()));
  EXPECT_EQ(Data.FetchedCount(), 3);
  const int name = Data.FieldIndex("NAME");
  Data.MoveTo(1);
  Data.SetValue(name, "Bo'b \"quoted\"");
  EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);
  EXPECT_TRUE(Data.Modified());
  Data.Post();
  EXPECT_EQ(Data.State(), TPgDataSet::dsBrowse);
  EXPECT_EQ(ServerValue("SELECT name FROM %1.people WHERE id = 2"), "Bo'b \"quoted\"");
  // Only the edited row changed, and the other columns kept their values.
  EXPECT_EQ(ServerValue("SELECT string_agg(name || rank, ',' ORDER BY id) FROM %1.people"),
            "Ann1,Bo'b \"quoted\"2,Cid3");
  EXPECT_EQ(Data.HeldValue(1, name), "Bo'b \"quoted\"");

  // A key column can change too: the row is found by the key it was read with.
  Data.SetValue(0, "20");
  Data.SetNull(Data.FieldIndex("born"));
  Data.Next(); // moving posts
  EXPECT_EQ(Data.RecNo(), 2);
  EXPECT_EQ(ServerValue("SELECT count(*) FROM %1.people WHERE id = 20 AND born IS NULL"), "1");
  EXPECT_EQ(Data.HeldValue(1, 0), "20");
  // An edit without changes is dropped without a statement.
  Data.Edit();
  Data.Post();
  EXPECT_EQ(Data.State(), TPgDataSet::dsBrowse);
}

TEST_F(DataSetTest, InsertsAndDeletesRows) {
  // The tester checks every change the model announces against what it holds.
  TPgDataSetModel model(Data);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Data.Open("SELECT id, name, rank FROM " + T("people") + " ORDER BY id");
  ASSERT_EQ(Data.RecordCount(), 3);
  Data.MoveTo(1);
  Data.Insert();
  EXPECT_EQ(Data.State(), TPgDataSet::dsInsert);
  EXPECT_EQ(Data.RecNo(), 1);
  EXPECT_EQ(Data.FetchedCount(), 4);
  Data.SetValue(0, "10");
  Data.SetValue(1, "Dee");
  Data.Post();
  // The server's default comes back into the row.
  EXPECT_EQ(Data.HeldValue(1, 2), "7");
  EXPECT_EQ(ServerValue("SELECT name || rank FROM %1.people WHERE id = 10"), "Dee7");
  EXPECT_EQ(Data.RecordCount(), 4);

  Data.Append();
  EXPECT_EQ(Data.RecNo(), 4);
  Data.Cancel();
  EXPECT_EQ(Data.FetchedCount(), 4);
  EXPECT_EQ(Data.RecNo(), 3);
  // Leaving a new row without values drops it; the row the user went to stays the one reached.
  Data.MoveTo(0);
  Data.Insert();
  Data.MoveTo(3);
  EXPECT_EQ(Data.FetchedCount(), 4);
  EXPECT_EQ(Data.HeldValue(Data.RecNo(), 0), "2");

  Data.MoveTo(0);
  Data.Delete();
  EXPECT_EQ(ServerValue("SELECT string_agg(id::text, ',' ORDER BY id) FROM %1.people"), "2,3,10");
  EXPECT_EQ(Data.FetchedCount(), 3);
  EXPECT_EQ(Data.HeldValue(Data.RecNo(), 1), "Dee");
  EXPECT_EQ(Data.RecordCount(), 3);
  // The grid's own row operations go through the same statements.
  ASSERT_TRUE(model.insertRows(model.rowCount(), 1));
  ASSERT_TRUE(model.setData(model.index(3, 0), 30));
  Data.Post();
  EXPECT_EQ(ServerValue("SELECT count(*) FROM %1.people WHERE id = 30"), "1");
  ASSERT_TRUE(model.removeRows(3, 1));
  EXPECT_EQ(ServerValue("SELECT count(*) FROM %1.people WHERE id = 30"), "0");
  EXPECT_EQ(model.rowCount(), 3);
  Data.MoveTo(0);

  // A row someone else deleted meanwhile is said to be gone, not silently kept.
  Admin().Exec(QString("DELETE FROM %1.people WHERE id = 10").arg(Schema()));
  EXPECT_THROW(Data.Delete(), EQuenbyError);
  Data.SetValue(1, "Eve");
  EXPECT_THROW(Data.Post(), EQuenbyError);
  EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);
  Data.Cancel();

  // Typing a cell's own text again, or nothing into a NULL cell, is no edit.
  Data.Open("select * from " + T("people") + " order by id");
  const int born = Data.FieldIndex("born");
  ASSERT_TRUE(Data.IsNull(0, born));
  EXPECT_TRUE(model.setData(model.index(0, born), QString("")));
  EXPECT_TRUE(model.setData(model.index(0, 1), model.data(model.index(0, 1), Qt::EditRole)));
  EXPECT_FALSE(Data.Modified());
  EXPECT_TRUE(model.setData(model.index(0, born), QString("2001-02-03")));
  EXPECT_TRUE(Data.Modified());
  EXPECT_TRUE(model.setData(model.index(0, born), QVariant()));
  Data.Post();
  EXPECT_TRUE(Data.IsNull(0, born));
  EXPECT_EQ(model.data(model.index(1, 0), Qt::TextAlignmentRole).toInt(),
            int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "name");
  EXPECT_EQ(model.headerData(1, Qt::Vertical).toInt(), 2);
}

TEST_F(DataSetTest, ResultsThatAreNotOneTablesKeyedRowsAreReadOnly) {
  const struct {
    const char *Name;
    QString Sql;
  } cases[] = {
      {"table without a primary key", "select * from " + T("nokey")},
      {"join", "select p.id, p.name, n.name from " + T("people") + " p join " + T("nokey") +
                   " n on n.id = p.id"},
      {"view", "select * from " + T("people_view")},
      {"part of a composite key", "select a, name from " + T("pair")},
      {"no key column", "select name from " + T("people")},
      {"expressions only", "select 1 as one, 'x' as two"},
      {"not a cursor statement", "show search_path"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Data.Open(c.Sql);
    EXPECT_FALSE(Data.CanModify());
    EXPECT_FALSE(Data.ReadOnlyReason().isEmpty());
    EXPECT_GT(Data.FetchedCount(), 0);
    EXPECT_TRUE(Data.FieldReadOnly(0));
    EXPECT_THROW(Data.SetValue(0, "9"), EQuenbyError);
    EXPECT_THROW(Data.Insert(), EQuenbyError);
    EXPECT_THROW(Data.Delete(), EQuenbyError);
    EXPECT_EQ(Data.State(), TPgDataSet::dsBrowse);
  }
  // A whole composite key makes the rows editable; an expression beside it is not.
  Data.Open("select a, b, name, a + b as total from " + T("pair") + " order by b");
  ASSERT_TRUE(Data.CanModify());
  EXPECT_TRUE(Data.FieldReadOnly(3));
  Data.MoveTo(1);
  Data.SetValue(2, "deux");
  Data.Post();
  EXPECT_EQ(ServerValue("SELECT name FROM %1.pair WHERE a = 1 AND b = 2"), "deux");
  EXPECT_EQ(Data.HeldValue(1, 3), "3");
}

TEST_F(DataSetTest, EditsATableWhoseNamesHoldQuotes) {
  Data.Open(QString("select * from %1.\"a\"\"b\"").arg(Schema()));
  ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
  EXPECT_EQ(Data.FieldName(1), "x\"y");
  Data.SetValue(1, "new");
  Data.Post();
  EXPECT_EQ(ServerValue("SELECT \"x\"\"y\" FROM %1.\"a\"\"b\" WHERE id = 1"), "new");
  Data.Append();
  Data.SetValue(0, "2");
  Data.Post();
  Data.Delete();
  EXPECT_EQ(ServerValue("SELECT count(*) FROM %1.\"a\"\"b\""), "1");
}

TEST_F(DataSetTest, ARefusedPostKeepsTheRowInEdit) {
  Data.Open("select * from " + T("people") + " order by id");
  TPgDataSetModel model(Data);
  const int name = Data.FieldIndex("name");
  Data.SetValue(name, QByteArray(30, 'x'));
  try {
    Data.Post();
    FAIL() << "the check constraint should refuse the value";
  } catch (const EQuenbyError &error) {
    EXPECT_TRUE(error.Message().contains("people_name_check")) << error.what();
  }
  EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);
  EXPECT_TRUE(Data.Modified());
  EXPECT_EQ(Data.HeldValue(0, name), QByteArray(30, 'x'));
  EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "I");
  EXPECT_EQ(ServerValue("SELECT name FROM %1.people WHERE id = 1"), "Ann");

  // Leaving the row through the grid posts, is refused again, and stays put.
  QSignalSpy failed(&model, &TPgDataSetModel::Failed);
  EXPECT_FALSE(model.setData(model.index(1, name), "Bea"));
  ASSERT_EQ(failed.count(), 1);
  EXPECT_TRUE(failed.first().first().toString().contains("people_name_check"));
  EXPECT_EQ(Data.RecNo(), 0);
  EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);

  // Corrected, it posts; cancelled, it shows the server's value again.
  Data.SetValue(name, "Anne");
  Data.Post();
  EXPECT_EQ(ServerValue("SELECT name FROM %1.people WHERE id = 1"), "Anne");
  Data.SetValue(name, "Zed");
  Data.Cancel();
  EXPECT_EQ(Data.HeldValue(0, name), "Anne");

  // A refused insert (a duplicate key) keeps the new row and its values.
  Data.Insert();
  Data.SetValue(0, "2");
  EXPECT_THROW(Data.Post(), EQuenbyError);
  EXPECT_EQ(Data.State(), TPgDataSet::dsInsert);
  EXPECT_EQ(Data.HeldValue(Data.RecNo(), 0), "2");
  Data.Cancel();
  EXPECT_EQ(Data.FetchedCount(), 3);
}

TEST_F(DataSetTest, TheSharedConnectionStaysFreeWhileAGridIsOpen) {
  Data.Open("select * from " + T("many") + " order by id");
  ASSERT_FALSE(Data.AllFetched());
  EXPECT_FALSE(Conn.InTransaction());
  // What an export, an import and a dictionary query do on the shared connection.
  {
    TPgReader reader(Conn, "SELECT id FROM " + T("many") + " WHERE id > $1",
                     {TPgValue::Integer(ManyRows - 2)});
    int rows = 0;
    while (reader.Next())
      ++rows;
    EXPECT_EQ(rows, 2);
  }
  EXPECT_EQ(Conn.Exec("INSERT INTO " + T("nokey") + " VALUES (5, 'five')"), 1);
  EXPECT_EQ(Conn.FirstValue("SELECT count(*) FROM pg_catalog.pg_tables WHERE schemaname = $1",
                            {TPgValue::Text(Schema())}),
            "6");
  Data.FetchMore();
  EXPECT_EQ(Data.FetchedCount(), 2 * TPgDataSet::DefaultFetchRows);
  // An idle grid holds no transaction, whatever it has read.
  EXPECT_EQ(OpenTransactions(), 0);
  Data.Close();
  EXPECT_EQ(OpenTransactions(), 0);
  // Once every row is read nothing stays open, so nothing waits on the grid's lock.
  Data.Open("select * from " + T("many") + " order by id");
  Data.Last();
  EXPECT_EQ(OpenTransactions(), 0);
  Data.Open("select * from " + T("people"));
  EXPECT_EQ(OpenTransactions(), 0);
  EXPECT_EQ(Conn.Exec("ALTER TABLE " + T("people") + " ADD COLUMN extra int"), 0);
  Conn.Exec("ALTER TABLE " + T("people") + " DROP COLUMN extra");
  // A keyless result with long values reads them by position without a transaction.
  Data.Open("select data from " + T("lobs"));
  EXPECT_EQ(OpenTransactions(), 0);
  Data.Close();
  Conn.Exec("DELETE FROM " + T("nokey") + " WHERE id = 5");
}

TEST_F(DataSetTest, FetchesRowsAsTheGridNeedsThem) {
  Data.Open("select * from " + T("many") + " order by id");
  TPgDataSetModel model(Data);
  EXPECT_EQ(model.rowCount(), TPgDataSet::DefaultFetchRows);
  EXPECT_EQ(model.columnCount(), 2);
  EXPECT_TRUE(model.canFetchMore({}));
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.fetchMore({});
  EXPECT_EQ(model.rowCount(), 2 * TPgDataSet::DefaultFetchRows);
  EXPECT_EQ(inserted.count(), 1);
  EXPECT_EQ(model.data(model.index(399, 1)).toString(), "n400");
  // The count comes from the server, not from fetching every row.
  EXPECT_EQ(Data.RecordCount(), ManyRows);
  EXPECT_EQ(Data.FetchedCount(), 2 * TPgDataSet::DefaultFetchRows);

  Data.Next();
  EXPECT_EQ(Data.RecNo(), 1);
  Data.Prior();
  Data.Prior();
  EXPECT_TRUE(Data.Bof());
  EXPECT_EQ(Data.RecNo(), 0);
  Data.Last();
  EXPECT_TRUE(Data.Eof());
  EXPECT_EQ(Data.RecNo(), ManyRows - 1);
  EXPECT_FALSE(model.canFetchMore({}));
  EXPECT_EQ(model.rowCount(), ManyRows);
  Data.Next();
  EXPECT_TRUE(Data.Eof());
  Data.First();
  EXPECT_EQ(Data.RecNo(), 0);
  EXPECT_FALSE(Data.Eof());

  // A refresh sees new rows and keeps the current row's number.
  Admin().Exec(QString("INSERT INTO %1.many VALUES (%2, 'extra')").arg(Schema()).arg(ManyRows + 1));
  Data.MoveTo(5);
  Data.Refresh();
  EXPECT_EQ(Data.RecNo(), 5);
  EXPECT_EQ(Data.RecordCount(), ManyRows + 1);
  Admin().Exec(QString("DELETE FROM %1.many WHERE id > %2").arg(Schema()).arg(ManyRows));
}

TEST_F(DataSetTest, AStatementFailingOnALaterRowFailsAsAWhole) {
  // It runs to its end when opened, as psql runs it: row 500's failure is
  // the statement's, and no half of its rows is shown as if it were all.
  try {
    Data.Open("select g from generate_series(1, 1000) g where 1 / (g - 500) > -100");
    FAIL() << "the statement's failure was not raised";
  } catch (const EQuenbyError &error) {
    EXPECT_EQ(error.SqlState(), "22012");
  }
  EXPECT_FALSE(Data.Active());
}

TEST_F(DataSetTest, RunsOneStatementOnly) {
  EXPECT_THROW(Data.Open("select 1; drop table " + T("nokey")), EQuenbyError);
  EXPECT_THROW(Data.Open("  ;  -- nothing\n"), EQuenbyError);
  EXPECT_FALSE(Data.Active());
  EXPECT_EQ(ServerValue("SELECT count(*) FROM %1.nokey"), "1");
  // One statement with its semicolons and a comment after it opens.
  Data.Open("select 1 as \"a;b\";; -- done");
  EXPECT_EQ(Data.FieldName(0), "a;b");
  EXPECT_EQ(Data.HeldValue(0, 0), "1");
}

TEST_F(DataSetTest, HoldsLongValuesAsPrefixesAndReadsThemWhole) {
  const QByteArray big = BigBytes();
  const QByteArray memo = QString("\u00e9t\u00e9 ").repeated(100000).toUtf8();
  for (const QString &sql : {"select * from " + T("lobs") + " order by id",
                             // Without a key the whole values are read by position.
                             "select data, memo from " + T("lobs") + " order by id"}) {
    SCOPED_TRACE(sql.toStdString());
    Data.Open(sql);
    const int data = Data.FieldIndex("data"), text = Data.FieldIndex("memo");
    EXPECT_EQ(Data.FieldType(data), ftBlob);
    EXPECT_FALSE(Data.IsComplete(0, data));
    EXPECT_FALSE(Data.IsComplete(0, text));
    EXPECT_EQ(Data.ValueLength(0, data), big.size());
    EXPECT_EQ(Data.ValueLength(0, text), memo.size());
    EXPECT_LE(Data.HeldValue(0, data).size(), TPgDataSet::PrefixChars);
    EXPECT_EQ(Data.HeldValue(0, data), big.left(TPgDataSet::PrefixChars));
    EXPECT_TRUE(Data.IsComplete(1, data));
    EXPECT_EQ(Data.Value(1, data), QByteArray("\0\1\2", 3));
    EXPECT_EQ(Data.Value(1, text), "short");
    EXPECT_TRUE(Data.IsNull(2, data));
    // Twice, so that reading an earlier row after a later one works too.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(Data.Value(0, data), big);
      EXPECT_EQ(Data.Value(0, text), memo);
    }
    TPgDataSetModel model(Data);
    const QString shown = model.data(model.index(0, data)).toString();
    EXPECT_TRUE(shown.startsWith("\\x" + big.left(4).toHex()));
    EXPECT_TRUE(shown.endsWith("..."));
    EXPECT_FALSE(model.flags(model.index(0, text)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(1, data)) & Qt::ItemIsEditable);
  }
  EXPECT_FALSE(Data.CanModify());

  // The field editors write a whole value, byte for byte.
  Data.Open("select * from " + T("lobs") + " order by id");
  const QByteArray written = RandomBytes(200 * KiB, 9) + QByteArray(3, '\0');
  Data.MoveTo(2);
  Data.SetValue(Data.FieldIndex("data"), written);
  Data.SetValue(Data.FieldIndex("memo"), memo + "!");
  EXPECT_EQ(Data.Value(2, Data.FieldIndex("data")), written);
  Data.Post();
  EXPECT_EQ(ServerValue("SELECT encode(sha256(data), 'hex') FROM %1.lobs WHERE id = 3"),
            Sha256Hex(written).toLatin1());
  EXPECT_EQ(ServerValue("SELECT memo = repeat('\u00e9t\u00e9 ', 100000) || '!' FROM %1.lobs "
                        "WHERE id = 3"),
            "t");
  EXPECT_FALSE(Data.IsComplete(2, Data.FieldIndex("data")));
  EXPECT_EQ(Data.Value(2, Data.FieldIndex("data")), written);
  Admin().Exec(QString("UPDATE %1.lobs SET data = NULL, memo = NULL WHERE id = 3").arg(Schema()));
}

TEST_F(DataSetTest, BrowsesInsideTheUsersOwnTransaction) {
  // Rows the user's open transaction wrote, and a temporary table of the
  // session, show in the grid; the user's transaction is left as it was.
  Conn.Exec("BEGIN");
  Conn.Exec("INSERT INTO " + T("people") + " VALUES (4, 'Dan')");
  Data.Open("select * from " + T("people") + " order by id");
  EXPECT_EQ(Data.FetchedCount(), 4);
  // A statement that fails aborts the user's transaction, as in psql.
  EXPECT_THROW(Data.Open("select * from no_such_table"), EQuenbyError);
  EXPECT_TRUE(Conn.InFailedTransaction());
  Conn.Exec("ROLLBACK");
  Conn.Exec("BEGIN");
  Conn.Exec("INSERT INTO " + T("people") + " VALUES (4, 'Dan')");
  Data.Open("select * from " + T("people") + " order by id");
  Data.MoveTo(3);
  Data.SetValue(1, "Dal");
  Data.Post();
  Data.Close();
  EXPECT_EQ(Conn.FirstValue("SELECT name FROM " + T("people") + " WHERE id = 4"), "Dal");
  Conn.Exec("ROLLBACK");
  EXPECT_EQ(ServerValue("SELECT count(*) FROM %1.people"), "3");

  // The user's transaction ends while the grid is open and another begins:
  // closing the grid leaves the new one working.
  for (const QString &sql :
       {"select * from " + T("many"), "select * from " + T("many") + " order by name"}) {
    SCOPED_TRACE(sql.toStdString());
    Conn.Exec("BEGIN");
    Data.Open(sql);
    Conn.Exec("COMMIT");
    Conn.Exec("BEGIN");
    Data.Close();
    EXPECT_FALSE(Conn.InFailedTransaction());
    EXPECT_EQ(Conn.FirstValue("SELECT count(*) FROM " + T("people")), "3");
    Conn.Exec("COMMIT");
  }

  Conn.Exec("CREATE TEMPORARY TABLE scratch AS SELECT 1 AS n");
  Data.Open("select * from scratch");
  EXPECT_EQ(Data.HeldValue(0, 0), "1");
  EXPECT_FALSE(Conn.InTransaction());
}

TEST_F(DataSetTest, TellsWhenAFailureAbortedTheUsersTransaction) {
  EXPECT_FALSE(Conn.InFailedTransaction());
  Conn.Exec("BEGIN");
  EXPECT_FALSE(Conn.InFailedTransaction());
  EXPECT_THROW(Conn.Exec("SELECT 1 / 0"), EQuenbyError);
  EXPECT_TRUE(Conn.InFailedTransaction());
  EXPECT_TRUE(Conn.InTransaction());
  Conn.Exec("ROLLBACK");
  EXPECT_FALSE(Conn.InFailedTransaction());
}

} // namespace
