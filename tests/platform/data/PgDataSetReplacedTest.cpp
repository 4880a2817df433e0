// The name a grid's rows were read by comes to name another table (dropped
// and made again, another renamed in) or is shadowed by a temporary table of
// the session: later pages, whole-value reads, posts and deletes reach the
// grid's own table or are refused with that reason, once; nothing of the
// other table is shown as the grid's, and nothing is written to it.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"
#include "platform/data/PgDataSetModel.h"
#include "support/UnreadableTables.h"

#include <QSignalSpy>
#include <functional>

using namespace testenv;

namespace {

constexpr qint64 Rows = UnreadableRows;
constexpr qint64 LongLength = TPgDataSet::LongValueThreshold + 100;

enum class TAct { NextPage, Post, PostInTransaction, Insert, Delete, WholeValue };

const struct {
  const char *Name;
  TAct Act;
} Acts[] = {{"next page", TAct::NextPage},
            {"post", TAct::Post},
            {"post inside the open transaction", TAct::PostInTransaction},
            {"insert", TAct::Insert},
            {"delete", TAct::Delete},
            {"whole value", TAct::WholeValue}};

// How the grid reads the table: by its name in pages (keyed, or by row
// address for a keyless one), or through a cursor holding the statement.
struct TRead {
  const char *Name;
  bool Keyed;
  const char *Sql;
  bool PagesByName;
  std::vector<const char *> Make;
};

// clang-format off
const TRead Reads[] = {
    {"keyed", true, "select * from swapped", true, {"create table @swapped ({columns})"}},
    {"keyless", false, "select * from swapped", true, {"create table @swapped ({columns})"}},
    {"keyed, through a cursor", true, "select * from swapped where id > 0", false,
     {"create table @swapped ({columns})"}},
    {"partitioned", true, "select * from swapped", true,
     {"create table @swapped ({columns}) partition by range (id)",
      "create table @swapped_low partition of @swapped for values from (minvalue) to (500)",
      "create table @swapped_high partition of @swapped for values from (500) to (maxvalue)"}},
    {"inherited", true, "select * from swapped", false,
     {"create table @swapped ({columns})", "create table @swapped_child () inherits (@swapped)"}},
};
// clang-format on

QString Message(const std::function<void()> &work) {
  try {
    work();
  } catch (const EQuenbyError &error) {
    return error.Message();
  }
  return QString();
}

class ReplacedTest : public DataTest {
protected:
  void TearDown() override {
    Data.Close();
    Conn.Disconnect();
    DropTables();
  }

  static QString Q(const QString &sql, bool keyed = true) {
    return UnreadableSql(sql, Schema(), keyed);
  }

  static void DropTables() {
    for (const char *name : {"swapped", "swapped_old", "swapped_new"})
      Admin().Exec(Q(QString("DROP TABLE IF EXISTS @%1 CASCADE").arg(name)));
  }

  // The grid's table, whose row 1 holds a long value, read whole only when asked for.
  static void MakeTable(const TRead &read) {
    for (const char *sql : read.Make)
      Admin().Exec(Q(sql, read.Keyed));
    Admin().Exec(Q(QString("INSERT INTO @swapped SELECT g, 'row ' || g, CASE WHEN g = 1 THEN "
                           "repeat('o', %1) ELSE repeat('.', 400) END FROM "
                           "generate_series(1, %2) g")
                       .arg(LongLength)
                       .arg(Rows)));
  }

  // Rows of a table of the suite's schema; none where there is no such table.
  static qint64 CountIn(const QString &table, const QString &condition) {
    if (Admin().Value(Q(QString("SELECT to_regclass('%1') IS NOT NULL").arg(table))) != "t")
      return 0;
    return Admin()
        .Value(Q(QString("SELECT count(*) FROM %1 WHERE %2").arg(table, condition)))
        .toLongLong();
  }

  // Where the grid's own table is once the case has run (nowhere once dropped).
  static QString Own(const TReplacedCase &c) {
    return c.Replaced ? QStringLiteral("@swapped_old") : QStringLiteral("@swapped");
  }

  // The rows of the table the session's "swapped" now names, which is never the grid's.
  QString Other(const QString &condition = "true") {
    return Conn.FirstValue("SELECT count(*) FROM swapped WHERE " + condition).value_or("?");
  }

  qint64 RowOfId(const QByteArray &id) {
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      if (Data.HeldValue(row, 0) == id)
        return row;
    return -1;
  }

  void ExpectNothingOfTheOtherTableShown() {
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      if (!Data.HeldValue(row, 1).startsWith("row ")) {
        ADD_FAILURE() << "row " << row << " shows " << Data.HeldValue(row, 1).toStdString();
        return;
      }
  }

  // Opens the grid on the table, then lets the case give its name to another.
  void Prepare(const TReplacedCase &c, const TRead &read) {
    Conn.Connect(TestConnectParams());
    DropTables();
    MakeTable(read);
    Conn.Exec(QString("SET search_path = pg_temp, %1").arg(Schema()));
    Data.Open(read.Sql);
    Model = std::make_unique<TPgDataSetModel>(Data);
    Held = Model->rowCount();
    ASSERT_LT(Held, Rows / 2);
    ASSERT_EQ(Data.CanModify(), read.Keyed);
    LongRow = RowOfId("1");
    ASSERT_GE(LongRow, 0);
    ASSERT_FALSE(Data.IsComplete(LongRow, 2));
    for (const char *sql : c.Outside)
      Admin().Exec(Q(sql, read.Keyed));
    for (const char *sql : c.Session)
      Conn.Exec(Q(sql, read.Keyed));
    // The other table's row 1 holds a long value of its own.
    Conn.Exec(QString("UPDATE swapped SET pad = repeat('n', %1) WHERE id = 1").arg(LongLength));
    OtherRows = Other();
  }

  // The next page ends the read once at the last row held, or reads on in
  // the grid's own table; Refresh reads the table that has the name now.
  QString NextPage(bool refused) {
    QSignalSpy failed(Model.get(), &TPgDataSetModel::Failed);
    Model->fetchMore({});
    const QString said = failed.isEmpty() ? QString() : failed.first().first().toString();
    if (refused) {
      EXPECT_TRUE(Data.NoMoreRows());
      EXPECT_EQ(Data.RecordCount(), Held);
      EXPECT_FALSE(Model->canFetchMore({}));
      Data.Last();
      EXPECT_EQ(Data.RecNo(), Held - 1);
      EXPECT_EQ(failed.count(), 1);
    } else {
      Data.FetchAll();
      EXPECT_EQ(Data.FetchedCount(), Rows);
    }
    ExpectNothingOfTheOtherTableShown();
    if (refused) {
      Data.Refresh();
      Data.FetchAll();
      EXPECT_EQ(QString::number(Data.FetchedCount()), OtherRows);
      if (Data.FetchedCount() > 0) {
        EXPECT_TRUE(Data.HeldValue(0, 1).startsWith("new "));
      }
    }
    return said;
  }

  // Inside the user's open transaction the post is seen from outside once
  // the user commits.
  QString Post(const TReplacedCase &c, bool refused, bool inTransaction = false) {
    if (inTransaction)
      Conn.Exec("BEGIN");
    Data.First();
    Data.SetValue(1, "edited");
    const QString said = Message([&] { Data.Post(); });
    EXPECT_EQ(Data.State(), refused ? TPgDataSet::dsEdit : TPgDataSet::dsBrowse);
    if (inTransaction) {
      // A refusal leaves the user's transaction as it was, still usable.
      EXPECT_EQ(Conn.FirstValue("SELECT 1"), "1");
      Conn.Exec("COMMIT");
    }
    EXPECT_EQ(CountIn(Own(c), "v = 'edited'"), refused ? 0 : 1);
    return said;
  }

  QString Insert(const TReplacedCase &c, bool refused) {
    Data.First();
    Data.Insert();
    Data.SetValue(0, QByteArray::number(Rows + 1));
    Data.SetValue(1, "edited");
    const QString said = Message([&] { Data.Post(); });
    EXPECT_EQ(Data.State(), refused ? TPgDataSet::dsInsert : TPgDataSet::dsBrowse);
    EXPECT_EQ(CountIn(Own(c), "v = 'edited'"), refused ? 0 : 1);
    return said;
  }

  QString Delete(const TReplacedCase &c, bool refused) {
    Data.First();
    const QString said = Message([&] { Data.Delete(); });
    EXPECT_EQ(Data.FetchedCount(), refused ? Held : Held - 1);
    const qint64 own = CountIn(Own(c), "true");
    if (refused) {
      EXPECT_TRUE(own == 0 || own == Rows) << own; // dropped, or kept whole
    } else {
      EXPECT_EQ(own, Rows - 1);
    }
    return said;
  }

  QString WholeValue(bool refused) {
    QByteArray value;
    const QString said = Message([&] { value = Data.Value(LongRow, 2); });
    EXPECT_EQ(value, refused ? QByteArray() : QByteArray(LongLength, 'o'));
    return said;
  }

  TPgDataSet Data{Conn};
  std::unique_ptr<TPgDataSetModel> Model;
  qint64 Held = 0;
  qint64 LongRow = -1;
  QString OtherRows;
};

} // namespace

TEST_F(ReplacedTest, TheGridReachesOnlyTheTableItReadOrSaysItWasReplaced) {
  for (const TReplacedCase &c : ReplacedCases())
    for (const TRead &read : Reads)
      for (const auto &act : Acts) {
        if (!read.Keyed && act.Act != TAct::NextPage && act.Act != TAct::WholeValue)
          continue; // a keyless table's rows cannot be edited
        SCOPED_TRACE(std::string(c.Name) + ", " + read.Name + ", " + act.Name);
        Prepare(c, read);
        if (HasFatalFailure())
          return;
        const bool refused = c.Replaced && (act.Act != TAct::NextPage || read.PagesByName);
        QString said;
        switch (act.Act) {
        case TAct::NextPage:
          said = NextPage(refused);
          break;
        case TAct::Post:
          said = Post(c, refused);
          break;
        case TAct::PostInTransaction:
          said = Post(c, refused, true);
          break;
        case TAct::Insert:
          said = Insert(c, refused);
          break;
        case TAct::Delete:
          said = Delete(c, refused);
          break;
        case TAct::WholeValue:
          said = WholeValue(refused);
          break;
        }
        if (refused) {
          EXPECT_TRUE(said.contains("was dropped or replaced since its rows were read"))
              << said.toStdString();
        } else {
          EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        }
        // Nothing was written to the other table.
        EXPECT_EQ(Other(), OtherRows);
        EXPECT_EQ(Other("v = 'edited'"), "0");
        Model.reset();
        Data.Close();
        EXPECT_EQ(OpenTransactions(), 0);
        Conn.Disconnect();
      }
}
