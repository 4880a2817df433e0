// Work of the program's own run as one unit on the user's session: undone
// whole when it fails, its first failure the one raised, and the user's
// transaction and settings as they were before it.
#include "platform/data/PgUnit.h"
#include "DataFixture.h"

#include <functional>

namespace {

class UnitTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    Admin().Exec("CREATE TABLE " + T("marks") + " (tag text)");
  }

  void SetUp() override {
    DataTest::SetUp();
    Admin().Exec("TRUNCATE " + T("marks"));
  }

  void Mark(const QString &tag) {
    Conn.Exec("INSERT INTO " + T("marks") + " VALUES ($1)", {TPgValue::Text(tag)});
  }

  // The tags the server holds once the session's work is over.
  static QByteArray Stored() {
    return Admin().Value("SELECT coalesce(string_agg(tag, ',' ORDER BY tag), '') FROM " +
                         T("marks"));
  }
};

struct TForm {
  const char *Name;
  std::function<void(TPgConnection &, const std::function<void()> &)> Run;
  bool BareOutside; // outside a transaction its statements stand on their own
};

const std::vector<TForm> &Forms() {
  static const std::vector<TForm> forms{
      {"guarded", [](TPgConnection &c, const std::function<void()> &w) { PgGuarded(c, w); }, true},
      {"one unit under settings",
       [](TPgConnection &c, const std::function<void()> &w) {
         PgAsOneUnit(c, {{"DateStyle", "German, DMY"}}, "pgq_test", w);
       },
       false},
  };
  return forms;
}

TEST_F(UnitTest, AFailedUnitIsUndoneAndRaisesItsOwnFailureOnceKeepingTheUsersTransaction) {
  for (const TForm &form : Forms())
    for (const bool user : {false, true}) {
      SCOPED_TRACE(std::string(form.Name) + (user ? " inside the user's transaction" : ""));
      Conn.Exec("TRUNCATE " + T("marks"));
      if (user) {
        Conn.Exec("BEGIN");
        Mark("user");
      }
      int runs = 0;
      try {
        form.Run(Conn, [&] {
          ++runs;
          Mark("unit");
          Conn.Exec("SELECT 1 / 0");
        });
        ADD_FAILURE() << "the unit's failure was not raised";
      } catch (const EQuenbyError &error) {
        EXPECT_EQ(error.SqlState(), "22012") << error.what();
      }
      EXPECT_EQ(runs, 1);
      EXPECT_EQ(Conn.InTransaction(), user);
      EXPECT_FALSE(Conn.InFailedTransaction());
      if (user) {
        Mark("after");
        Conn.Exec("COMMIT");
      }
      const QByteArray unit = !user && form.BareOutside ? QByteArray("unit") : QByteArray();
      EXPECT_EQ(Stored(), user ? QByteArray("after,user") : unit);
      EXPECT_EQ(OpenTransactions(), 0);
    }
}

TEST_F(UnitTest, AUnitsSettingsAreItsOwnWhetherItStandsOrFails) {
  for (const bool user : {false, true})
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(QString("user %1, fails %2").arg(user).arg(fails).toStdString());
      Conn.Exec("SET DateStyle = 'ISO, MDY'");
      if (user) {
        Conn.Exec("BEGIN");
        Conn.Exec("SET LOCAL DateStyle = 'SQL, DMY'");
      }
      std::optional<QString> inside;
      try {
        PgAsOneUnit(Conn, {{"DateStyle", "German, DMY"}}, "pgq_test", [&] {
          inside = Conn.FirstValue("SELECT date '2026-12-13'::text");
          if (fails)
            Conn.Exec("SELECT 1 / 0");
        });
        EXPECT_FALSE(fails);
      } catch (const EQuenbyError &error) {
        EXPECT_TRUE(fails) << error.what();
      }
      EXPECT_EQ(inside, "13.12.2026");
      EXPECT_EQ(Conn.FirstValue("SHOW DateStyle"), user ? "SQL, DMY" : "ISO, MDY");
      if (user)
        Conn.Exec("ROLLBACK");
      EXPECT_EQ(Conn.FirstValue("SHOW DateStyle"), "ISO, MDY");
    }
}

// A trial runs in a read-only transaction of its own, undone even when it
// succeeds: a write is refused and a session setting it made is gone.
TEST_F(UnitTest, ATrialIsUndoneWhenItSucceedsAndRefusesWrites) {
  TPgUnit trial;
  trial.ReadOnly = true;
  trial.Trial = true;
  PgRunUnit(Conn, trial, [&] {
    Conn.Exec("SELECT set_config('pgq.mark', 'tried', false)");
    EXPECT_TRUE(Conn.InTransaction());
  });
  EXPECT_FALSE(Conn.InTransaction());
  EXPECT_EQ(Conn.FirstValue("SELECT current_setting('pgq.mark', true)").value_or(""), "");
  try {
    PgRunUnit(Conn, trial, [&] { Mark("trial"); });
    ADD_FAILURE() << "a read-only trial wrote";
  } catch (const EQuenbyError &error) {
    EXPECT_EQ(error.SqlState(), "25006") << error.what();
  }
  EXPECT_FALSE(Conn.InTransaction());
  EXPECT_EQ(Stored(), "");
}

// The connection lost inside the unit is the failure told, not the undo
// that could not run after it.
TEST_F(UnitTest, ALostConnectionIsTheFailureRaisedNotTheUndoAfterIt) {
  for (const bool user : {false, true}) {
    SCOPED_TRACE(user ? "inside the user's transaction" : "outside");
    if (!Conn.Connected())
      Conn.Connect(TestConnectParams());
    if (user)
      Conn.Exec("BEGIN");
    const QString pid = *Conn.FirstValue("SELECT pg_backend_pid()");
    try {
      PgAsOneUnit(Conn, {}, "pgq_test", [&] {
        Mark("unit");
        Admin().Exec("SELECT pg_terminate_backend(" + pid + ")");
        Conn.Exec("SELECT 1");
      });
      ADD_FAILURE() << "the lost connection was not raised";
    } catch (const EQuenbyError &error) {
      EXPECT_EQ(error.Kind(), TErrorKind::ConnectionLost) << error.what();
      ASSERT_TRUE(Conn.LostError());
      // The server's last words may come after the failure that met the loss.
      EXPECT_TRUE(Conn.LostError()->Message().endsWith(error.Message())) << error.what();
    }
    EXPECT_FALSE(Conn.Connected());
    EXPECT_EQ(Stored(), "");
  }
}

} // namespace
