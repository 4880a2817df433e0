// Posts of a grid inside the user's transaction that the user's ROLLBACK or
// ROLLBACK TO SAVEPOINT undid, from another tab on the one session: the rows
// show what the server holds and the next edit posts; a refusal names
// another session only where one can have changed the row.
#include "DataFixture.h"
#include "platform/data/PgDataSet.h"
#include "support/WaitingSession.h"

#include <QCoreApplication>
#include <algorithm>

namespace {

class RollbackTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    Admin().Exec(Q("CREATE TABLE @lk (id int PRIMARY KEY, v text)"));
    Admin().Exec(Q("CREATE TABLE @lw (id int PRIMARY KEY, v text, w text)"));
    // Its check fails only at COMMIT.
    Admin().Exec(Q("CREATE TABLE @ldef (x int UNIQUE DEFERRABLE INITIALLY DEFERRED)"));
  }

  void SetUp() override {
    DataTest::SetUp();
    Admin().Exec(Q("TRUNCATE @lk"));
    Admin().Exec(Q("INSERT INTO @lk SELECT g, 'v' || g FROM generate_series(1, 5) g"));
    Admin().Exec(Q("TRUNCATE @lw"));
    Admin().Exec(Q("INSERT INTO @lw SELECT g, 'v' || g, 'w' || g FROM generate_series(1, 5) g"));
  }

  static QString Q(const QString &sql) { return QString(sql).replace("@", Schema() + "."); }

  // Another tab of the same session runs a statement; a failure is its own.
  void OtherTab(const char *sql) {
    try {
      Conn.Exec(Q(sql));
    } catch (const EQuenbyError &) {
    }
  }

  void Type(qint64 row, int field, const QByteArray &value) {
    Data.MoveTo(row);
    Data.SetValue(field, value);
    Data.Post();
  }

  // The grid's rows, "id:v" each.
  QList<QByteArray> Shown() const {
    QList<QByteArray> rows;
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      rows << Data.HeldValue(row, 0) + ':' + Data.HeldValue(row, 1);
    return rows;
  }

  TPgDataSet Data{Conn};
};

} // namespace

TEST_F(RollbackTest, RowsAnUndoneOrKeptPostLeftShowWhatIsStoredAndTheNextEditPosts) {
  const struct {
    const char *Name;
    const char *Read;
    std::vector<const char *> BeforeOpen; // after BEGIN
    std::vector<const char *> AfterPost;  // from another tab
    const char *Stored;                   // row 3's value then
  } cases[] = {
      {"rollback, pages of a table", "select * from @lk", {}, {"ROLLBACK"}, "v3"},
      {"rollback, a cursor of the transaction",
       "select id, v from @lk where id > 0 order by id",
       {},
       {"ROLLBACK"},
       "v3"},
      {"rollback to a savepoint set before the post",
       "select * from @lk",
       {"SAVEPOINT s"},
       {"ROLLBACK TO SAVEPOINT s"},
       "v3"},
      {"rollback to a savepoint set after the post",
       "select * from @lk",
       {},
       {"SAVEPOINT s", "ROLLBACK TO SAVEPOINT s"},
       "TXPOST"},
      {"commit of an aborted transaction", "select * from @lk", {}, {"SELECT 1/0", "COMMIT"}, "v3"},
      {"commit", "select * from @lk", {}, {"COMMIT"}, "TXPOST"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Conn.Exec("BEGIN");
    for (const char *sql : c.BeforeOpen)
      Conn.Exec(sql);
    Data.Open(Q(c.Read));
    ASSERT_TRUE(Data.CanModify()) << Data.ReadOnlyReason().toStdString();
    Type(0, 1, "first");
    Type(2, 1, "TXPOST");
    for (const char *sql : c.AfterPost)
      OtherTab(sql);
    // The window's event loop runs once the other tab's statement is done.
    QCoreApplication::processEvents();
    EXPECT_EQ(Data.HeldValue(2, 1), QByteArray(c.Stored));
    EXPECT_EQ(Conn.FirstValue(Q("SELECT v FROM @lk WHERE id = 3")), QString(c.Stored));
    EXPECT_EQ(Data.HeldValue(0, 1), Conn.FirstValue(Q("SELECT v FROM @lk WHERE id = 1"))->toUtf8());
    EXPECT_EQ(Data.FetchedCount(), 5);
    EXPECT_NO_THROW(Type(2, 1, "AGAIN"));
    EXPECT_EQ(Data.State(), TPgDataSet::dsBrowse);
    if (Conn.InTransaction())
      Conn.Exec("COMMIT");
    EXPECT_EQ(Admin().Value(Q("SELECT v FROM @lk WHERE id = 3")), "AGAIN");
    Data.Close();
  }
}

// A statement of another tab changes a posted row inside the transaction and a
// savepoint's rollback leaves that change standing: the row is still the
// transaction's, so the ROLLBACK that ends it shows the row as stored.
TEST_F(RollbackTest, APostedRowAnotherTabChangedShowsWhatIsStoredOnceTheTransactionIsRolledBack) {
  const struct {
    const char *Name;
    const char *Change; // from another tab, after the post
  } cases[] = {
      {"updated", "UPDATE @lk SET v = 'tab' WHERE id = 3"},
      {"deleted", "DELETE FROM @lk WHERE id = 3"},
      {"its key changed", "UPDATE @lk SET id = 30 WHERE id = 3"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Conn.Exec("BEGIN");
    Data.Open(Q("select * from @lk order by id"));
    Type(2, 1, "TXPOST");
    OtherTab(c.Change);
    OtherTab("SAVEPOINT s");
    OtherTab("ROLLBACK TO SAVEPOINT s");
    QCoreApplication::processEvents();
    OtherTab("ROLLBACK");
    QCoreApplication::processEvents();
    EXPECT_EQ(Data.HeldValue(2, 0), "3");
    EXPECT_EQ(Data.HeldValue(2, 1), "v3");
    EXPECT_NO_THROW(Type(2, 1, "AGAIN"));
    EXPECT_EQ(Admin().Value(Q("SELECT v FROM @lk WHERE id = 3")), "AGAIN");
    Data.Close();
  }
}

// An edit of the key, a delete and a new row: undone, the row is back under
// its key, the deleted one back in its place and the new one gone; standing,
// they stay. Seen to as the next edit begins (no event loop ran).
TEST_F(RollbackTest, AnEditOfTheKeyADeleteAndANewRowShowWhatIsStored) {
  const struct {
    const char *Name;
    std::vector<const char *> After; // from another tab
    QList<QByteArray> Ids;           // the grid's rows then
  } cases[] = {
      {"rollback", {"ROLLBACK"}, {"1", "2", "3", "4", "5"}},
      {"rollback to a savepoint set after the posts",
       {"SAVEPOINT s", "ROLLBACK TO SAVEPOINT s"},
       {"1", "2", "33", "4", "9"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Conn.Exec("BEGIN");
    Data.Open(Q("select * from @lk"));
    Type(2, 0, "33");
    Data.MoveTo(4);
    Data.Delete();
    Data.Append();
    Data.SetValue(0, "9");
    Data.SetValue(1, "new");
    Data.Post();
    ASSERT_EQ(Data.FetchedCount(), 5);
    for (const char *sql : c.After)
      OtherTab(sql);
    Data.MoveTo(1);
    Data.SetValue(1, "AGAIN");
    QList<QByteArray> ids;
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      ids << Data.HeldValue(row, 0);
    EXPECT_EQ(ids, c.Ids);
    EXPECT_EQ(Data.RecNo(), 1);
    EXPECT_NO_THROW(Data.Post());
    if (Conn.InTransaction())
      Conn.Exec("COMMIT");
    QList<QByteArray> stored = Admin().Column(Q("SELECT id::text FROM @lk"));
    std::sort(stored.begin(), stored.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(stored, ids);
    EXPECT_EQ(Admin().Value(Q("SELECT v FROM @lk WHERE id = 2")), "AGAIN");
    Data.Close();
  }
}

// A new row the user edits again while a rollback takes back its insert stays
// with what was typed; a post says why it cannot be, and a Cancel or a Delete
// takes the row away without touching any other.
TEST_F(RollbackTest, ANewRowInEditWhoseInsertWasUndoneIsRefusedAndGoesOnlyWhenLeft) {
  enum class TAct { Post, Cancel, Delete };
  const struct {
    const char *Name;
    const char *End; // from another tab
    TAct Act;
    bool Early; // another session's row is there before the event loop runs
  } cases[] = {
      {"rollback, post", "ROLLBACK", TAct::Post, false},
      {"rollback, post, the other row there first", "ROLLBACK", TAct::Post, true},
      {"rollback, cancel", "ROLLBACK", TAct::Cancel, false},
      {"rollback, delete", "ROLLBACK", TAct::Delete, false},
      {"rollback, delete, the other row there first", "ROLLBACK", TAct::Delete, true},
      {"rollback to a savepoint, post", "ROLLBACK TO SAVEPOINT s", TAct::Post, false},
      // The same key and the same values, by another session: still not the user's row.
      {"rollback to a savepoint, post, the other row there first", "ROLLBACK TO SAVEPOINT s",
       TAct::Post, true},
      {"rollback and chain, delete, the other row there first", "ROLLBACK AND CHAIN", TAct::Delete,
       true},
      {"rollback to a savepoint, delete", "ROLLBACK TO SAVEPOINT s", TAct::Delete, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Conn.Exec("BEGIN");
    Conn.Exec("SAVEPOINT s");
    Data.Open(Q("select * from @lk order by id"));
    Data.Append();
    Data.SetValue(0, "9");
    Data.SetValue(1, "new");
    Data.Post();
    Data.MoveTo(5);
    Data.SetValue(1, "again");
    OtherTab(c.End);
    // Another session's row under the same key is no row the user saw.
    const QString other = Q("INSERT INTO @lk VALUES (9, 'new')");
    if (c.Early)
      Admin().Exec(other);
    QCoreApplication::processEvents();
    ASSERT_EQ(Data.FetchedCount(), 6);
    EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);
    EXPECT_EQ(Data.HeldValue(5, 1), "again");
    if (!c.Early)
      Admin().Exec(other);
    if (c.Act == TAct::Post) {
      try {
        Data.Post();
        ADD_FAILURE() << "not refused";
      } catch (const EQuenbyError &error) {
        EXPECT_TRUE(error.Message().contains("a rollback took back the insert"))
            << error.Message().toStdString();
      }
      EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);
      EXPECT_EQ(Data.HeldValue(5, 1), "again");
    }
    if (c.Act == TAct::Delete)
      Data.Delete();
    else
      Data.Cancel();
    QList<QByteArray> ids;
    for (qint64 row = 0; row < Data.FetchedCount(); ++row)
      ids << Data.HeldValue(row, 0);
    EXPECT_EQ(ids, QList<QByteArray>({"1", "2", "3", "4", "5"}));
    if (Conn.InTransaction())
      Conn.Exec("COMMIT");
    EXPECT_EQ(Admin().Column(Q("SELECT id || ':' || v FROM @lk ORDER BY id")),
              QList<QByteArray>({"1:v1", "2:v2", "3:v3", "4:v4", "5:v5", "9:new"}));
    Data.Close();
  }
}

// The rollback is seen to only as the row in edit is posted (no event loop
// ran): the post writes nothing to the row as read again, which the user has
// not seen, and the next one does.
TEST_F(RollbackTest, APostedRowReadAgainByAPostOrADeleteIsShownBeforeAnythingIsWritten) {
  const struct {
    const char *Name;
    const char *End; // from another tab
    bool Delete;     // else a post of the row in edit
    const char *Stored;
  } cases[] = {
      {"rollback, post", "ROLLBACK", false, "typed"},
      {"rollback to a savepoint, post", "ROLLBACK TO SAVEPOINT s", false, "typed"},
      {"rollback, delete", "ROLLBACK", true, ""},
      {"rollback to a savepoint, delete", "ROLLBACK TO SAVEPOINT s", true, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Conn.Exec("BEGIN");
    Conn.Exec("SAVEPOINT s");
    Data.Open(Q("select * from @lk order by id"));
    Type(2, 1, "TXPOST");
    Data.MoveTo(2);
    if (!c.Delete)
      Data.SetValue(1, "typed");
    OtherTab(c.End);
    const auto write = [&] { c.Delete ? Data.Delete() : Data.Post(); };
    try {
      write();
      ADD_FAILURE() << "written unseen";
    } catch (const EQuenbyError &error) {
      EXPECT_TRUE(error.Message().contains("read again")) << error.Message().toStdString();
    }
    EXPECT_EQ(Data.State(), c.Delete ? TPgDataSet::dsBrowse : TPgDataSet::dsEdit);
    EXPECT_EQ(Data.HeldValue(2, 1), c.Delete ? "v3" : "typed");
    EXPECT_NO_THROW(write());
    if (Conn.InTransaction())
      Conn.Exec("COMMIT");
    EXPECT_EQ(Admin().Value(Q("SELECT coalesce(max(v), '') FROM @lk WHERE id = 3")),
              QByteArray(c.Stored));
    Data.Close();
  }
}

TEST_F(RollbackTest, ARefusalNamesAnotherSessionOnlyWhereOneCanHaveChangedTheRow) {
  const struct {
    const char *Name;
    bool Transaction;
    bool OtherSession; // the change comes from another session, else from another tab
    bool Named;        // the refusal names another session
  } cases[] = {
      {"outside a transaction, another session", false, true, true},
      {"outside a transaction, another tab", false, false, true},
      {"a row posted in the transaction, another tab", true, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    if (c.Transaction)
      Conn.Exec("BEGIN");
    Data.Open(Q("select * from @lk"));
    Type(2, 1, "posted");
    const QString change = Q("UPDATE @lk SET v = 'changed' WHERE id = 3");
    if (c.OtherSession)
      Admin().Exec(change);
    else
      Conn.Exec(change);
    try {
      Type(2, 1, "again");
      ADD_FAILURE() << "not refused";
    } catch (const EQuenbyError &error) {
      EXPECT_EQ(error.Message().contains("another session"), c.Named)
          << error.Message().toStdString();
      EXPECT_TRUE(error.Message().contains("since it was read")) << error.Message().toStdString();
    }
    Data.Cancel();
    Data.Close();
    if (c.Transaction)
      Conn.Exec("ROLLBACK");
  }
}

// Another session's write waits on a row the grid posted, and goes through
// once the user's undo lets it: the row in edit is read again, whether the
// window's event loop turned first or the Post reads it. That Post writes
// nothing; the row shows the other session's values beside what was typed,
// and the next Post writes what the user now saw. A new row's key taken by
// the other session meanwhile is not the user's row, and a row the other
// session deleted is no longer there: their Post is refused, and Cancel
// takes them away.
TEST_F(RollbackTest, AnEditPendingOverAnUndoWritesNothingTheUserDidNotSee) {
  const struct {
    const char *Name;
    std::vector<const char *> Undo; // from another tab
  } undos[] = {
      {"ROLLBACK", {"ROLLBACK"}},
      {"ROLLBACK TO SAVEPOINT", {"ROLLBACK TO SAVEPOINT s"}},
      {"ROLLBACK AND CHAIN", {"ROLLBACK AND CHAIN"}},
      {"an error, then COMMIT AND CHAIN", {"SELECT 1/0", "COMMIT AND CHAIN"}},
      {"an error, then ROLLBACK TO SAVEPOINT", {"SELECT 1/0", "ROLLBACK TO s"}},
      {"ABORT AND CHAIN", {"ABORT AND CHAIN"}},
      {"an error, then COMMIT", {"SELECT 1/0", "COMMIT"}},
      {"a COMMIT refused at a deferred check", {"INSERT INTO @ldef VALUES (1), (1)", "COMMIT"}},
      {"RELEASE SAVEPOINT, then ROLLBACK TO an outer one",
       {"SAVEPOINT s2", "RELEASE s2", "ROLLBACK TO s"}},
  };
  const struct {
    const char *Name;
    bool NewRow;
    const char *Write;   // the other session's
    const char *Refusal; // of the first Post
    const char *Stored;  // the row then, and at the end ("" for none)
    const char *Final;
  } others[] = {
      {"a posted row another session updates", false,
       "UPDATE @lw SET v = 'B-session', w = 'B-w' WHERE id = 3", "read again", "B-session/B-w",
       "typed/B-w"},
      {"a new row whose key another session inserts", true,
       "INSERT INTO @lw VALUES (8, 'B-row', 'B-w')", "a rollback took back the insert", "B-row/B-w",
       "B-row/B-w"},
      {"a posted row another session deletes", false, "DELETE FROM @lw WHERE id = 3",
       "no longer there", "", ""},
  };
  for (const auto &undo : undos)
    for (const auto &o : others)
      for (const bool loop : {false, true}) {
        SCOPED_TRACE(std::string(undo.Name) + ", " + o.Name +
                     (loop ? ", the event loop turned" : ""));
        SetUp();
        Conn.Exec("BEGIN");
        Conn.Exec("SAVEPOINT s");
        Data.Open(Q("select * from @lw order by id"));
        const qint64 row = o.NewRow ? 5 : 2;
        if (o.NewRow) {
          Data.Append();
          Data.SetValue(0, "8");
          Data.SetValue(1, "new");
          Data.SetValue(2, "mine");
          Data.Post();
        } else {
          Type(row, 1, "TXPOST");
        }
        Data.MoveTo(row);
        Data.SetValue(1, "typed");
        // The other write waits on the row until the undo, or, as a
        // savepoint's rollback leaves it waiting for the whole transaction,
        // lands between the undo and the re-read.
        const bool savepoint = QByteArray(undo.Undo.back()).startsWith("ROLLBACK TO");
        testenv::WaitingSession other;
        if (!savepoint) {
          other.Send(Q(o.Write));
          other.AwaitBlocked(Admin());
        }
        for (const char *sql : undo.Undo)
          OtherTab(sql);
        if (savepoint)
          other.Send(Q(o.Write));
        ASSERT_EQ(other.Wait(), QString());
        if (loop)
          QCoreApplication::processEvents();
        try {
          Data.Post();
          ADD_FAILURE() << "written unseen";
        } catch (const EQuenbyError &error) {
          EXPECT_TRUE(error.Message().contains(o.Refusal)) << error.Message().toStdString();
        }
        const QString stored = Q("SELECT coalesce(max(v || '/' || w), '') FROM @lw WHERE id = %1")
                                   .arg(o.NewRow ? 8 : 3);
        EXPECT_EQ(Admin().Value(stored), o.Stored);
        EXPECT_EQ(Data.State(), TPgDataSet::dsEdit);
        EXPECT_EQ(Data.HeldValue(row, 1), "typed");
        if (QByteArray(o.Refusal) == "read again") {
          EXPECT_EQ(Data.HeldValue(row, 2), "B-w");
          EXPECT_NO_THROW(Data.Post());
        } else {
          Data.Cancel();
          EXPECT_EQ(Data.FetchedCount(), o.NewRow ? 5 : 4);
        }
        if (Conn.InTransaction())
          Conn.Exec("COMMIT");
        EXPECT_EQ(Admin().Value(stored), o.Final);
        Data.Close();
      }
}

// After an undo the grid shows each row the server holds once, as it holds
// it, whether the event loop turned or the next edit reads the rows.
TEST_F(RollbackTest, AfterAnUndoTheGridShowsTheRowsTheServerHolds) {
  enum class TCase { KeyTaken, CommittedThenUndone, DeletedAfterUndo };
  const struct {
    const char *Name;
    TCase Case;
    QList<QByteArray> Rows; // the grid's then
  } cases[] = {
      {"a key edit undone while another session takes the new key",
       TCase::KeyTaken,
       {"1:v1", "2:v2", "3:v3", "4:v4", "5:v5"}},
      {"commit and chain, a post, then rollback",
       TCase::CommittedThenUndone,
       {"1:v1", "2:v2", "3:TXPOST", "4:v4", "5:v5", "9:new"}},
      {"a posted row deleted right after the undo",
       TCase::DeletedAfterUndo,
       {"1:v1", "2:v2", "4:v4", "5:v5"}},
  };
  for (const auto &c : cases)
    for (const bool loop : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (loop ? ", the event loop turned" : ""));
      SetUp();
      Conn.Exec("BEGIN");
      Data.Open(Q("select * from @lk order by id"));
      testenv::WaitingSession other;
      switch (c.Case) {
      case TCase::KeyTaken:
        Type(2, 0, "30");
        other.Send(Q("INSERT INTO @lk VALUES (30, 'other-30')"));
        other.AwaitBlocked(Admin());
        OtherTab("ROLLBACK");
        ASSERT_EQ(other.Wait(), QString());
        break;
      case TCase::CommittedThenUndone:
        Type(2, 1, "TXPOST");
        Data.Append();
        Data.SetValue(0, "9");
        Data.SetValue(1, "new");
        Data.Post();
        OtherTab("COMMIT AND CHAIN");
        // A post into the chained transaction is undone by its rollback.
        Type(4, 1, "CHAINED");
        OtherTab("ROLLBACK");
        break;
      case TCase::DeletedAfterUndo:
        Type(2, 1, "TXPOST");
        other.Send(Q("DELETE FROM @lk WHERE id = 3"));
        OtherTab("ROLLBACK");
        ASSERT_EQ(other.Wait(), QString());
        break;
      }
      if (loop)
        QCoreApplication::processEvents();
      Data.MoveTo(0);
      Data.Edit();
      Data.Cancel();
      EXPECT_EQ(Shown(), c.Rows);
      // Each row shown is the server's, under its key.
      for (const QByteArray &shown : Shown())
        EXPECT_EQ(Admin().Value(Q("SELECT id || ':' || v FROM @lk WHERE id = %1")
                                    .arg(QString::fromUtf8(shown.split(':').first()))),
                  shown);
      EXPECT_NO_THROW(Type(1, 1, "AGAIN"));
      EXPECT_EQ(Admin().Value(Q("SELECT v FROM @lk WHERE id = 2")), "AGAIN");
      Data.Close();
      Admin().Exec(Q("DELETE FROM @lk WHERE id IN (9, 30)"));
    }
}

// A keyless table read by row address inside the user's transaction: the
// table made there, truncated in place and filled again in reverse, or its
// rows updated in a savepoint rolled back, leaves rows at the same addresses
// with the same xmin; a whole value is the row's own, or refused.
TEST_F(RollbackTest, AKeylessRowReadInsideTheUsersTransactionIsTheRowReadOrRefused) {
  enum class TCase { TruncatedInPlace, ReadAgain, TrialUpdateUndone };
  const struct {
    const char *Name;
    TCase Case;
    bool Own; // the row's own value must come (else it may be refused)
  } cases[] = {
      {"truncated in place, filled in reverse, a trial update undone", TCase::TruncatedInPlace,
       false},
      {"the same, then the statement run again", TCase::ReadAgain, true},
      {"a trial update undone in a savepoint", TCase::TrialUpdateUndone, true},
  };
  const auto note = [](int n) { return QByteArray(70000, 'x') + "-ROW-" + QByteArray::number(n); };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    Conn.Exec("BEGIN");
    Conn.Exec(Q("CREATE TABLE @hq (n int, note text)"));
    Conn.Exec(Q("ALTER TABLE @hq ALTER note SET STORAGE EXTERNAL"));
    const QString fill = Q("INSERT INTO @hq SELECT g, repeat('x', 70000) || '-ROW-' || g FROM "
                           "generate_series(%1) g");
    Conn.Exec(fill.arg("1, 5"));
    const QString read = Q("select * from @hq");
    Data.Open(read);
    ASSERT_FALSE(Data.CanModify());
    if (c.Case != TCase::TrialUpdateUndone) {
      Conn.Exec(Q("TRUNCATE @hq"));
      Conn.Exec(fill.arg("5, 1, -1"));
    }
    Conn.Exec("SAVEPOINT a");
    for (int n = 1; n <= 5; ++n)
      Conn.Exec(Q("UPDATE @hq SET n = n WHERE n = %1").arg(n));
    Conn.Exec("ROLLBACK TO SAVEPOINT a");
    if (c.Case == TCase::ReadAgain)
      Data.Open(read);
    ASSERT_EQ(Data.FetchedCount(), 5);
    for (qint64 row = 0; row < 5; ++row) {
      const int n = Data.HeldValue(row, 0).toInt();
      SCOPED_TRACE(n);
      try {
        const QByteArray value = Data.Value(row, 1);
        EXPECT_TRUE(value == note(n)) << "another row's: ..." << value.right(8).toStdString();
      } catch (const EQuenbyError &error) {
        EXPECT_FALSE(c.Own) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains("no longer where it was read"))
            << error.Message().toStdString();
      }
    }
    Data.Close();
    Conn.Exec("ROLLBACK");
  }
}
