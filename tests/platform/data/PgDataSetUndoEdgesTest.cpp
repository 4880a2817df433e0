// Ways a transaction's work is undone or kept that go beyond a plain
// ROLLBACK, each from another tab of the one session while a grid holds
// posted rows: the grid then shows each row the server holds once, and a
// row in edit writes nothing another session wrote unseen.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

class UndoEdgesTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    Admin().Exec(Q("CREATE TABLE @ue (id int PRIMARY KEY, v text, w text)"));
  }

  void SetUp() override {
    DataTest::SetUp();
    Admin().Exec(Q("TRUNCATE @ue"));
    Admin().Exec(Q("INSERT INTO @ue SELECT g, 'v' || g, 'w' || g FROM generate_series(1, 5) g"));
  }

  void TearDown() override {
    Data.Close();
    DataTest::TearDown();
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }

  void OtherTab(const char *sql) {
    try {
      Conn.Exec(Q(sql));
    } catch (const EQuenbyError &) {
    }
  }

  // "id:v" of each row, sorted.
  std::string Shown() const {
    QList<QByteArray> rows;
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      rows << Data.HeldValue(row, 0) + ':' + Data.HeldValue(row, 1);
    std::sort(rows.begin(), rows.end());
    return rows.join(' ').toStdString();
  }

  // As the program's session sees them, inside its transaction.
  std::string Stored() {
    return Conn
        .FirstValue(Q("SELECT string_agg(id || ':' || v, ' ' ORDER BY id || ':' || v) "
                      "FROM @ue"))
        .value_or(QString())
        .toStdString();
  }

  // The table as set up, in a grid read inside the user's transaction.
  void OpenInTransaction() {
    SetUp();
    Conn.Exec("BEGIN");
    Data.Open(Q("select * from @ue order by id"));
  }

  // The post of the row in edit is refused, saying why.
  void ExpectPostRefused(const char *why) {
    try {
      Data.Post();
      ADD_FAILURE() << "posted";
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains(why)) << error.Message().toStdString();
    }
  }

  TPgDataSet Data{Conn};
};

} // namespace

// Work posted after a savepoint, the savepoint's rollback from another tab:
// the grid shows the rows as the server holds them, whatever the posts did
// to the key.
TEST_F(UndoEdgesTest, ASavepointsRollbackLeavesTheRowsTheServerHolds) {
  const struct {
    const char *Name;
    std::vector<const char *> Start;  // from another tab, before the first post
    std::vector<const char *> Middle; // after it
    std::vector<const char *> Undo;   // after the edit of the key
    bool NewRow;                      // the first post inserts row 8; else it edits row 3's v
  } cases[] = {
      {"a new row whose key is edited after a savepoint",
       {},
       {"SAVEPOINT s"},
       {"ROLLBACK TO s"},
       true},
      {"an edited row whose key is edited after a savepoint",
       {},
       {"SAVEPOINT s"},
       {"ROLLBACK TO s"},
       false},
      {"a released savepoint inside an outer one rolled back",
       {},
       {"SAVEPOINT s", "SAVEPOINT s2"},
       {"RELEASE s2", "ROLLBACK TO s"},
       true},
      {"a new row inserted after a savepoint, its key edited",
       {"SAVEPOINT s"},
       {},
       {"ROLLBACK TO s"},
       true},
      {"a new row committed and chained, its key edited, then rolled back",
       {},
       {"COMMIT AND CHAIN"},
       {"ROLLBACK AND CHAIN"},
       true},
  };
  for (const auto &c : cases)
    for (const bool loop : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (loop ? ", the event loop turned" : ""));
      OpenInTransaction();
      for (const char *sql : c.Start)
        OtherTab(sql);
      const qint64 row = c.NewRow ? 5 : 2;
      if (c.NewRow) {
        Data.Append();
        Data.SetValue(0, "8");
        Data.SetValue(1, "new");
      } else {
        Data.MoveTo(row);
        Data.SetValue(1, "TXPOST");
      }
      Data.Post();
      for (const char *sql : c.Middle)
        OtherTab(sql);
      Data.MoveTo(row);
      Data.SetValue(0, "80");
      Data.Post();
      for (const char *sql : c.Undo)
        OtherTab(sql);
      if (loop)
        QCoreApplication::processEvents();
      // The next edit reads the rows again before it writes.
      Data.MoveTo(0);
      Data.SetValue(2, "edited");
      EXPECT_NO_THROW(Data.Post());
      EXPECT_EQ(Shown(), Stored());
      Conn.Exec("ROLLBACK");
      Admin().Exec(Q("DELETE FROM @ue WHERE id > 5"));
      Data.Close();
    }
}

// A post into a transaction made read-only is refused for that reason and
// leaves the row in edit; once the transaction ends the same post goes
// through.
TEST_F(UndoEdgesTest, APostIntoAReadOnlyTransactionIsRefusedAndGoesThroughAfterIt) {
  Conn.Exec("BEGIN");
  Conn.Exec("SET TRANSACTION READ ONLY");
  Data.Open(Q("select * from @ue order by id"));
  Data.MoveTo(2);
  Data.SetValue(1, "typed");
  ExpectPostRefused("read-only");
  EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);
  EXPECT_TRUE(Conn.InTransaction());
  EXPECT_FALSE(Conn.InFailedTransaction());
  Conn.Exec("ROLLBACK");
  EXPECT_NO_THROW(Data.Post());
  EXPECT_EQ(Admin().Value(Q("SELECT v FROM @ue WHERE id = 3")), "typed");
}

// A refusal after COMMIT AND CHAIN names another session: the chained
// transaction holds no row the grid posted before it.
TEST_F(UndoEdgesTest, ARowChangedAfterACommitAndChainIsRefusedNamingAnotherSession) {
  Conn.Exec("BEGIN");
  Data.Open(Q("select * from @ue order by id"));
  Data.MoveTo(2);
  Data.SetValue(1, "TXPOST");
  Data.Post();
  OtherTab("COMMIT AND CHAIN");
  Admin().Exec(Q("UPDATE @ue SET w = 'B-w' WHERE id = 3"));
  Data.MoveTo(2);
  Data.SetValue(2, "typed");
  ExpectPostRefused("another session");
  EXPECT_EQ(Admin().Value(Q("SELECT v || '/' || w FROM @ue WHERE id = 3")), "TXPOST/B-w");
  Conn.Exec("ROLLBACK");
}

// A new row being typed while an undo takes away a posted row before it, or
// brings back a deleted one: the row typed stays the one in edit, with what
// was typed, and its post inserts it alone.
TEST_F(UndoEdgesTest, ANewRowBeingTypedKeepsItsValuesWhileAnUndoMovesTheRowsBeforeIt) {
  const struct {
    const char *Name;
    bool Delete; // the posted work is a delete of row 2 (else a new row 7, inserted)
  } cases[] = {{"a posted new row taken away", false}, {"a deleted row brought back", true}};
  for (const auto &c : cases)
    for (const bool loop : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (loop ? ", the event loop turned" : ""));
      OpenInTransaction();
      if (c.Delete) {
        Data.MoveTo(1);
        Data.Delete();
      } else {
        Data.MoveTo(1);
        Data.Insert();
        Data.SetValue(0, "7");
        Data.SetValue(1, "posted");
        Data.Post();
      }
      Data.MoveTo(3);
      Data.Insert();
      Data.SetValue(0, "9");
      Data.SetValue(1, "typed");
      OtherTab("ROLLBACK");
      if (loop)
        QCoreApplication::processEvents();
      EXPECT_EQ(Data.State(), TPgDataSet::dsInsert);
      EXPECT_EQ(Data.HeldValue(Data.RecNo(), 0), "9");
      EXPECT_NO_THROW(Data.Post());
      EXPECT_EQ(Shown(), Stored());
      EXPECT_EQ(Stored(), "1:v1 2:v2 3:v3 4:v4 5:v5 9:typed");
      Admin().Exec(Q("DELETE FROM @ue WHERE id > 5"));
      Data.Close();
    }
}
