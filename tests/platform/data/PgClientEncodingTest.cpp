// The connection stays UTF-8: whatever statement changes client_encoding, on
// whichever path it runs, the session is UTF8 again before the next statement
// is sent, the handler hears of it once, and text sent next is stored as the
// characters it holds, never encoded twice.
#include "DataFixture.h"
#include "platform/data/PgReader.h"
#include "platform/data/PgScript.h"
#include "support/QtPrint.h"

namespace {

// The UTF-8 of "café": under LATIN1 the server would read its last two bytes
// as two characters and store 63 61 66 c3 83 c2 a9.
const QByteArray CafeHex = "636166c3a9";

class ClientEncodingTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    Admin().Exec(QString("CREATE TABLE %1.enc (id int PRIMARY KEY, v text)").arg(Schema()));
    Admin().Exec(QString("CREATE FUNCTION %1.latin1_inside() RETURNS text LANGUAGE sql "
                         "SET client_encoding = 'LATIN1' AS $$ SELECT "
                         "current_setting('client_encoding') $$")
                     .arg(Schema()));
  }

  void SetUp() override {
    DataTest::SetUp();
    Conn.SetEncodingHandler([this](const QString &left) { Told << left; });
  }

  QByteArray StoredHex(int id) {
    return Admin().Value(
        QString("SELECT encode(convert_to(v, 'UTF8'), 'hex') FROM %1 WHERE id = %2")
            .arg(T("enc"))
            .arg(id));
  }

  QStringList Told;
};

enum class TPath { Exec, Query, Rows, Reader, Script };

void RunOn(TPgConnection &connection, TPath path, const QString &sql) {
  switch (path) {
  case TPath::Exec:
    connection.Exec(sql);
    break;
  case TPath::Query:
    connection.Query(sql);
    break;
  case TPath::Rows:
    connection.QueryRows(sql, [](const TPgResult &) {});
    break;
  case TPath::Reader: {
    TPgReader reader(connection, sql);
    while (reader.Next()) {
    }
    break;
  }
  case TPath::Script:
    TPgScript(connection).Execute(sql);
    break;
  }
}

TEST_F(ClientEncodingTest, EveryChangeIsSetBackBeforeTheNextStatement) {
  struct Case {
    const char *what;
    TPath path;
    const char *before; // run first, when not empty
    const char *statement;
    const char *after; // run after the insert, when not empty
    QStringList told;
  } cases[] = {
      {"SET", TPath::Exec, "", "set client_encoding = 'LATIN1'", "", {"LATIN1"}},
      {"SET TO", TPath::Query, "", "SET client_encoding TO win1252", "", {"WIN1252"}},
      {"set_config in a query",
       TPath::Query,
       "",
       "select set_config('client_encoding', 'LATIN1', false)",
       "",
       {"LATIN1"}},
      {"set_config read row by row",
       TPath::Rows,
       "",
       "select set_config('client_encoding', 'LATIN1', false)",
       "",
       {"LATIN1"}},
      {"set_config in a reader",
       TPath::Reader,
       "",
       "select set_config('client_encoding', 'LATIN1', false)",
       "",
       {"LATIN1"}},
      {"DO block",
       TPath::Exec,
       "",
       "do $$ begin perform set_config('client_encoding', 'LATIN1', false); end $$",
       "",
       {"LATIN1"}},
      {"SET inside a transaction, committed",
       TPath::Exec,
       "begin",
       "set client_encoding = 'LATIN1'",
       "commit",
       {"LATIN1"}},
      {"SET inside a transaction, rolled back",
       TPath::Exec,
       "begin",
       "set client_encoding = 'LATIN1'",
       "rollback",
       {"LATIN1"}},
      {"SET LOCAL",
       TPath::Exec,
       "begin",
       "set local client_encoding = 'LATIN1'",
       "commit",
       {"LATIN1"}},
      {"a script's SET and the statement after it",
       TPath::Script,
       "",
       "set client_encoding = 'LATIN1'; set client_encoding = 'WIN1252'",
       "",
       {"LATIN1", "WIN1252"}},
      {"a function's own SET clause, undone as it returns",
       TPath::Query,
       "",
       "select %1.latin1_inside()",
       "",
       {}},
      {"a statement that fails after set_config",
       TPath::Exec,
       "",
       "select set_config('client_encoding', 'LATIN1', false), 1 / 0",
       "",
       {}},
      {"RESET", TPath::Exec, "", "reset client_encoding", "", {}},
  };
  // libpq's own idea of the encoding, which its escaping functions use, as
  // the connection was made.
  const int utf8 = PQclientEncoding(Conn.Handle());
  for (const bool responsive : {false, true}) {
    Conn.SetResponsive(responsive);
    int id = responsive ? 100 : 0;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (responsive ? ", responsive" : ""));
      Told.clear();
      ++id;
      if (*c.before)
        Conn.Exec(c.before);
      QString statement = QString::fromUtf8(c.statement);
      if (statement.contains("%1"))
        statement = statement.arg(Schema());
      try {
        RunOn(Conn, c.path, statement);
      } catch (const EQuenbyError &error) {
        EXPECT_TRUE(error.Message().contains("division by zero")) << error.Message().toStdString();
      }
      EXPECT_EQ(Told, c.told);
      EXPECT_EQ(Conn.ClientEncoding(), "UTF8");
      EXPECT_EQ(PQclientEncoding(Conn.Handle()), utf8);
      Conn.Exec(QString::fromUtf8("insert into %1 values (%2, 'café')").arg(T("enc")).arg(id));
      if (*c.after)
        Conn.Exec(c.after);
      EXPECT_EQ(Conn.FirstValue("show client_encoding"), "UTF8");
      const bool kept = QLatin1String(c.after) != QLatin1String("rollback");
      EXPECT_EQ(StoredHex(id), kept ? CafeHex : QByteArray());
      EXPECT_EQ(Told, c.told) << "told again after the transaction ended";
    }
  }
  Conn.SetResponsive(false);
}

// A script of a dump run statement by statement: its SET line takes effect
// only until the statement ends, so the insert after it sends its text as
// UTF-8 and the value stored is the text's own characters.
TEST_F(ClientEncodingTest, AScriptAfterItsSetLineStoresTheCharactersItHolds) {
  TPgScript script(Conn);
  script.Execute(QString::fromUtf8("SET client_encoding = 'LATIN1';\n"
                                   "insert into %1 values (500, 'café');\n"
                                   "insert into %1 values (501, 'café')")
                     .arg(T("enc")));
  EXPECT_EQ(script.ExecutedCount(), 3);
  EXPECT_EQ(Told, QStringList{"LATIN1"});
  EXPECT_EQ(StoredHex(500), CafeHex);
  EXPECT_EQ(StoredHex(501), CafeHex);
  // Read back through the program's own connection, the value is the same.
  EXPECT_EQ(Conn.FirstValue(QString("select v from %1 where id = 500").arg(T("enc"))),
            QString::fromUtf8("café"));
}

} // namespace
