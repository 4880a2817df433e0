/*
 * Exercises a PostgreSQL connection class against a live server: connecting and failing to
 * connect, byte, text and scalar parameters, result access, server errors, statement description,
 * COPY, notices and how the end of a transaction is reported. Each test drives the fixture's Conn
 * and checks the outcome through Admin(), a second session that survives when Conn's backend is
 * terminated. Admin() often hashes or counts on the server, so the check does not go back through
 * the code under test.
 */
#include "DataFixture.h"
#include "platform/data/PgReader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testenv::RandomBytes;
using testenv::Sha256Hex;

namespace {

// A loopback port that was free a moment ago and has no listener now.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // With sin_port left at zero by the value initialization, bind lets the kernel pick a free port.
  // getsockname then writes that port back into address, and ntohs turns it from network order
  // into a host integer.
  bind(fd, reinterpret_cast<sockaddr *>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class ConnectionTest : public DataTest {
protected:
  // Runs once for the suite, after the base suite set-up, so blobs and texts are shared by every
  // test. The tests keep to separate ids (0 to 4 and 100 against 500 in blobs, 1 and 2 against 9
  // in texts), so their order does not matter.
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    Admin().Exec(
        QString("CREATE TABLE %1.blobs (id bigint PRIMARY KEY, data bytea)").arg(Schema()));
    Admin().Exec(QString("CREATE TABLE %1.texts (id bigint PRIMARY KEY, t text, v varchar, "
                         "j json, jb jsonb, x xml, n integer)")
                     .arg(Schema()));
  }

  // Hashes the stored value on the server, so a byte-exact check does not depend on reading it
  // back through the client. The column and table are pasted into the SQL text.
  QString ServerSha(const QString &table, const QString &column, qint64 id) {
    return QString::fromLatin1(Admin().Value(QString("SELECT encode(sha256(%1), 'hex') FROM %2 "
                                                     "WHERE id = %3")
                                                 .arg(column, T(table))
                                                 .arg(id)));
  }
};

TEST_F(ConnectionTest, ConnectsAndReportsTheServer) {
  EXPECT_TRUE(Conn.Connected());
  // Only the first word of SHOW server_version is compared, since the server may append more after
  // a space.
  EXPECT_EQ(Conn.ServerVersion(), Admin().Value("SHOW server_version").split(' ').first());
  EXPECT_EQ(Conn.FirstValue("SHOW client_encoding"), "UTF8");
  EXPECT_EQ(Conn.FirstValue("SELECT current_setting('application_name')"), "PGQuenby");
  // After Disconnect the handle is null, and Exec reports an EQuenbyError instead of using a dead
  // handle.
  Conn.Disconnect();
  EXPECT_FALSE(Conn.Connected());
  EXPECT_EQ(Conn.Handle(), nullptr);
  EXPECT_THROW(Conn.Exec("SELECT 1"), EQuenbyError);
}

TEST_F(ConnectionTest, LostConnectionIsReportedAndKnown) {
  const QString pid = *Conn.FirstValue("SELECT pg_backend_pid()");
  // The terminate runs on the other session, so Conn only learns of the loss from its next
  // statement.
  Admin().Exec("SELECT pg_terminate_backend(" + pid + ")");
  try {
    Conn.Exec("SELECT 1");
    FAIL() << "a statement ran on a terminated connection";
  } catch (const EQuenbyError &e) {
    EXPECT_FALSE(e.Message().isEmpty());
    EXPECT_FALSE(e.Message().contains('\n')) << e.what();
    EXPECT_EQ(e.Kind(), TErrorKind::ConnectionLost) << e.what();
  }
  EXPECT_FALSE(Conn.Connected());
  // The loss is remembered on the connection, and a reader built afterwards reports the same
  // ConnectionLost kind instead of a generic failure.
  ASSERT_TRUE(Conn.LostError());
  EXPECT_EQ(Conn.LostError()->Kind(), TErrorKind::ConnectionLost);
  try {
    TPgReader reader(Conn, "SELECT 1");
    FAIL() << "a reader ran on a terminated connection";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.Kind(), TErrorKind::ConnectionLost) << e.what();
  }
  // Reconnecting the same object must work after a loss.
  Conn.Connect(TestConnectParams());
  EXPECT_EQ(Conn.FirstValue("SELECT 1"), "1");
}

TEST_F(ConnectionTest, ConnectionFailuresAreOneLineErrors) {
  const int deadPort = ClosedPort();

  struct Case {
    const char *what;
    std::function<void(TPgConnectParams &)> spoil;
    const char *fragment;
  } cases[] = {
      {"wrong password", [](TPgConnectParams &p) { p.Password += "-wrong"; }, "password"},
      {"unreachable port", [&](TPgConnectParams &p) { p.Port = deadPort; }, "refused"},
      {"missing database", [](TPgConnectParams &p) { p.Database = "no_such_db_here"; },
       "no_such_db_here"},
      {"database name that looks like options",
       [](TPgConnectParams &p) { p.Database = "dbname=postgres host=10.255.255.1"; },
       "does not exist"},
  };
  for (const Case &c : cases) {
    TPgConnectParams params = TestConnectParams();
    c.spoil(params);
    // A fresh connection per case, so each failed attempt is checked to leave it unconnected.
    // ADD_FAILURE lets the remaining cases still run.
    TPgConnection conn;
    try {
      conn.Connect(params);
      ADD_FAILURE() << c.what << ": connected";
    } catch (const EQuenbyError &e) {
      EXPECT_FALSE(e.Message().contains('\n')) << c.what << ": " << e.what();
      EXPECT_FALSE(e.Message().contains('\t')) << c.what;
      EXPECT_TRUE(e.Message().contains(c.fragment)) << c.what << ": " << e.what();
    }
    EXPECT_FALSE(conn.Connected());
  }
}

TEST_F(ConnectionTest, ByteaRoundTripsByteExact) {
  // The cases are empty, one NUL, one 0xff byte, embedded NULs, and 64 MiB plus 3 random bytes.
  // The empty QByteArray must be stored as an empty bytea, not NULL: a NULL would have no hash or
  // length to match.
  QByteArray withNul("a\0b\0\0c", 6);
  const QList<QByteArray> values = {QByteArray(), QByteArray(1, '\0'), QByteArray(1, '\xff'),
                                    withNul, RandomBytes(64 * 1024 * 1024 + 3, 7)};
  for (qsizetype i = 0; i < values.size(); ++i) {
    const QByteArray &value = values[i];
    // The loop index doubles as the row id, 0 to 4.
    EXPECT_EQ(Conn.Exec("INSERT INTO " + T("blobs") + " VALUES ($1, $2)",
                        {TPgValue::Integer(i), TPgValue::Bytes(value)}),
              1);
    EXPECT_EQ(ServerSha("blobs", "data", i), Sha256Hex(value)) << "size " << value.size();
    EXPECT_EQ(
        Admin()
            .Value(QString("SELECT length(data) FROM %1 WHERE id = %2").arg(T("blobs")).arg(i))
            .toLongLong(),
        value.size());

    // Reads back through the reader: View's size and the hash of AsBytes must both match, and
    // there must be exactly one row.
    TPgReader reader(Conn, "SELECT data FROM " + T("blobs") + " WHERE id = $1",
                     {TPgValue::Integer(i)});
    ASSERT_TRUE(reader.Next());
    EXPECT_FALSE(reader.IsNull(0));
    EXPECT_EQ(reader.View(0).size(), value.size());
    EXPECT_EQ(Sha256Hex(reader.AsBytes(0)), Sha256Hex(value)) << "size " << value.size();
    EXPECT_FALSE(reader.Next());
  }
  // Only TPgValue::Null yields SQL NULL.
  Conn.Exec("INSERT INTO " + T("blobs") + " VALUES (100, $1)", {TPgValue::Null()});
  EXPECT_EQ(Admin().Value("SELECT data IS NULL FROM " + T("blobs") + " WHERE id = 100"), "t");
}

TEST_F(ConnectionTest, TextParametersAndTextLobsIntoEveryTextKind) {
  const QString text =
      QString::fromUtf8("Grüße, 日本語, emoji 🙂 and a 'quote' \\ backslash");
  const QByteArray json = QString::fromUtf8("{\"name\": \"Zoë\", \"n\": [1, 2]}").toUtf8();
  const QByteArray xml = QString::fromUtf8("<a>é</a>").toUtf8();
  // One untyped text LOB feeds text, varchar, json, jsonb, xml and even integer ("42"), leaving
  // each conversion to the server.
  Conn.Exec(
      "INSERT INTO " + T("texts") + " (id, t, v, j, jb, x, n) VALUES (1, $1, $2, $3, $4, $5, $6)",
      {TPgValue::TextLob(text.toUtf8()), TPgValue::TextLob(text.toUtf8()), TPgValue::TextLob(json),
       TPgValue::TextLob(json), TPgValue::TextLob(xml), TPgValue::TextLob("42")});
  Conn.Exec("INSERT INTO " + T("texts") + " (id, t, jb) VALUES (2, $1, $2)",
            {TPgValue::Text(text), TPgValue::Text(QString::fromUtf8(json))});

  const TPgResult rows = Conn.Query("SELECT t, v, j, jb, x, n, length(t), octet_length(t) FROM " +
                                    T("texts") + " ORDER BY id");
  ASSERT_EQ(rows.RowCount(), 2);
  EXPECT_EQ(rows.String(0, "t"), text);
  EXPECT_EQ(rows.String(0, "v"), text);
  EXPECT_EQ(rows.String(0, "j"), QString::fromUtf8(json));
  // jsonb stores keys in its own order and spacing, so "n" comes back before "name".
  EXPECT_EQ(rows.String(0, "jb"), QString::fromUtf8("{\"n\": [1, 2], \"name\": \"Zoë\"}"));
  EXPECT_EQ(rows.String(0, "x"), QString::fromUtf8(xml));
  EXPECT_EQ(rows.Int64(0, 5), 42);
  EXPECT_EQ(rows.Int64(0, 6), text.size() - 1); // one emoji is two UTF-16 units
  // octet_length equal to the UTF-8 size shows the bytes were stored unchanged.
  EXPECT_EQ(rows.Int64(0, 7), text.toUtf8().size());
  // Row 2 used plain Text parameters, and its jsonb must equal row 1's.
  EXPECT_EQ(rows.String(1, 0), text);
  EXPECT_EQ(rows.String(1, 3), rows.String(0, 3));
}

TEST_F(ConnectionTest, TextLobIntoADomainOverJsonb) {
  Admin().Exec(QString("CREATE DOMAIN %1.d_doc AS jsonb").arg(Schema()));
  Admin().Exec(QString("CREATE TABLE %1.docs (id int, doc %1.d_doc)").arg(Schema()));
  // A text LOB must also be accepted when the column type is a domain whose base is jsonb.
  Conn.Exec("INSERT INTO " + T("docs") + " VALUES (1, $1)", {TPgValue::TextLob("{\"a\": 1}")});
  EXPECT_EQ(Admin().Value("SELECT doc->>'a' FROM " + T("docs")), "1");
}

TEST_F(ConnectionTest, NulInTextIsRefusedNotCut) {
  const QByteArray withNul("ab\0cd", 5);
  // Both paths must reject a NUL rather than store "ab". The LOB reaches the server, which answers
  // with SQLSTATE 22021. Row 9 stays absent, and the connection stays usable.
  EXPECT_THROW(Conn.Exec("SELECT $1::text", {TPgValue::Text(QString::fromLatin1(withNul))}),
               EQuenbyError);
  try {
    Conn.Exec("INSERT INTO " + T("texts") + " (id, t) VALUES (9, $1)",
              {TPgValue::TextLob(withNul)});
    ADD_FAILURE() << "a text LOB with a NUL byte was stored";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.SqlState(), "22021") << e.what();
  }
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + T("texts") + " WHERE id = 9"), "0");
  EXPECT_EQ(Conn.FirstValue("SELECT 1"), "1");
}

TEST_F(ConnectionTest, ScalarParametersKeepTheirValues) {
  const TPgResult r = Conn.Query(
      "SELECT $1::bigint, $2::float8, $3::float8, $4::boolean, $5::date, $6::time, "
      "$7::timestamp, $8::text IS NULL, $9::float8",
      {TPgValue::Integer(std::numeric_limits<qint64>::min()), TPgValue::Double(0.1),
       TPgValue::Double(std::numeric_limits<double>::infinity()), TPgValue::Boolean(true),
       TPgValue::Date(QDate(2021, 3, 4)), TPgValue::Time(QTime(10, 11, 12, 500)),
       TPgValue::DateTime(QDateTime(QDate(2021, 3, 4), QTime(10, 11, 12, 5))), TPgValue(),
       TPgValue::Double(std::nan(""))});
  // The minimum bigint, shortest text for 0.1, Infinity and NaN all survive exactly. 500 ms prints
  // as .5 and 5 ms as .005. A default TPgValue() arrives as NULL.
  EXPECT_EQ(r.String(0, 0), "-9223372036854775808");
  EXPECT_EQ(r.String(0, 1), "0.1");
  EXPECT_EQ(r.String(0, 2), "Infinity");
  EXPECT_TRUE(r.Boolean(0, 3));
  EXPECT_EQ(r.String(0, 4), "2021-03-04");
  EXPECT_EQ(r.String(0, 5), "10:11:12.5");
  EXPECT_EQ(r.String(0, 6), "2021-03-04 10:11:12.005");
  EXPECT_EQ(r.String(0, 7), "t");
  EXPECT_EQ(r.String(0, 8), "NaN");
  // A date-time parameter suits date, time and timetz columns as well.
  const TPgValue moment = TPgValue::DateTime(QDateTime(QDate(2021, 3, 4), QTime(10, 11, 12)));
  // The same moment is cast three ways: its date part, its time part, and a non-null timetz.
  const TPgResult kinds =
      Conn.Query("SELECT $1::date, $2::time, $3::timetz IS NOT NULL", {moment, moment, moment});
  EXPECT_EQ(kinds.String(0, 0), "2021-03-04");
  EXPECT_EQ(kinds.String(0, 1), "10:11:12");
  EXPECT_TRUE(kinds.Boolean(0, 2));
}

TEST_F(ConnectionTest, SmallResultsByNameAndIndex) {
  const TPgResult r = Conn.Query(
      "SELECT n AS \"Num\", NULL::text AS empty, '' AS blank FROM generate_series(1, 3) n");
  EXPECT_EQ(r.RowCount(), 3);
  EXPECT_EQ(r.FieldCount(), 3);
  // Field lookup ignores case ("Num" and "num" both give 0). A missing name gives -1 from
  // FieldIndex but throws from Column.
  EXPECT_EQ(r.FieldIndex("Num"), 0);
  EXPECT_EQ(r.FieldIndex("num"), 0);
  EXPECT_EQ(r.FieldIndex("nothing"), -1);
  EXPECT_THROW(r.Column("nothing"), EQuenbyError);
  EXPECT_EQ(r.Int64(2, 0), 3);
  EXPECT_TRUE(r.IsNull(0, 1));
  // NULL reads as a null QString, while '' reads as an empty non-null one.
  EXPECT_TRUE(r.String(0, "empty").isNull());
  EXPECT_FALSE(r.IsNull(0, 2));
  EXPECT_EQ(r.String(0, "blank"), "");
  // Row 3 and column 3 are one past the end. Int64 of '' throws instead of giving 0.
  EXPECT_THROW(r.String(3, 0), EQuenbyError);
  EXPECT_THROW(r.String(0, 3), EQuenbyError);
  EXPECT_THROW(r.Int64(0, 2), EQuenbyError);

  // FirstValue gives nullopt both for a NULL value and for no row at all.
  EXPECT_EQ(Conn.FirstValue("SELECT NULL"), std::nullopt);
  EXPECT_EQ(Conn.FirstValue("SELECT 1 WHERE false"), std::nullopt);
  EXPECT_EQ(Conn.FirstValue("SELECT ''"), QString(""));
  // Exec returns the row count even for a SELECT: 5 here.
  EXPECT_EQ(Conn.Exec("SELECT * FROM generate_series(1, 5)"), 5);
}

TEST_F(ConnectionTest, ServerErrorsCarryMessageDetailAndState) {
  // Id 500 keeps clear of the ids used in the bytea test.
  Conn.Exec("INSERT INTO " + T("blobs") + " VALUES (500, NULL)");
  try {
    Conn.Exec("INSERT INTO " + T("blobs") + " VALUES (500, NULL)");
    FAIL() << "duplicate key accepted";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.SqlState(), "23505");
    EXPECT_TRUE(e.Message().startsWith("duplicate key value violates unique constraint"))
        << e.what();
    // The server's detail line is joined into the message on the same line.
    EXPECT_TRUE(e.Message().contains("Key (id)=(500) already exists.")) << e.what();
    EXPECT_FALSE(e.Message().contains('\n'));
  }
  try {
    Conn.Exec("SELEC 1");
    FAIL();
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.SqlState(), "42601");
    EXPECT_EQ(e.Message(), "syntax error at or near \"SELEC\"");
    // A syntax error is StatementRefused, and the next statement still runs.
    EXPECT_EQ(e.Kind(), TErrorKind::StatementRefused) << "the connection lives on";
  }
  EXPECT_EQ(Conn.FirstValue("SELECT 2"), "2");
}

TEST_F(ConnectionTest, DescribeRunsNothing) {
  Admin().Exec(QString("CREATE TABLE %1.victims (id int, data bytea)").arg(Schema()));
  Admin().Exec(
      QString("INSERT INTO %1.victims SELECT g, NULL FROM generate_series(1, 10) g").arg(Schema()));
  Admin().Exec(QString("CREATE SEQUENCE %1.ticks").arg(Schema()));

  // DELETE is only described, so all 10 rows remain and no columns are reported.
  const TPgStatementInfo deleted = Conn.Describe("DELETE FROM " + T("victims"));
  EXPECT_TRUE(deleted.Columns.isEmpty());
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + T("victims")), "10");

  // Were the rows produced, the sequence would move.
  const TPgStatementInfo info =
      Conn.Describe(QString("SELECT g AS id, nextval('%1') AS tick, data FROM "
                            "generate_series(1, 100000000) g, %2")
                        .arg(T("ticks"), T("victims")));
  ASSERT_EQ(info.Columns.size(), 3);
  EXPECT_EQ(info.Columns[0].Name, "id");
  EXPECT_EQ(info.Columns[0].FieldType, ftInteger);
  // nextval returns bigint, hence ftLargeint. bytea maps to ftBlob.
  EXPECT_EQ(info.Columns[1].FieldType, ftLargeint);
  EXPECT_EQ(info.Columns[2].FieldType, ftBlob);
  EXPECT_EQ(info.Columns[2].TypeOid, pgoid::Bytea);
  EXPECT_EQ(Admin().Value("SELECT is_called FROM " + T("ticks")), "f");

  const TPgStatementInfo withParams =
      Conn.Describe("SELECT data FROM " + T("victims") + " WHERE id = $1 AND data <> $2");
  // Parameter types are inferred from what they are compared with: id is int4, data is bytea.
  EXPECT_EQ(withParams.ParamTypes, (QList<TPgOid>{pgoid::Int4, pgoid::Bytea}));
  // An unknown column fails at description time.
  EXPECT_THROW(Conn.Describe("SELECT nothing FROM " + T("victims")), EQuenbyError);
}

TEST_F(ConnectionTest, CopyStatementsDoNotHangTheConnection) {
  try {
    // COPY FROM STDIN must fail with an error naming it, not leave the connection waiting for copy
    // data. The following SELECT proves it is free.
    Conn.Exec("COPY " + T("blobs") + " FROM STDIN");
    FAIL() << "COPY FROM STDIN reported success";
  } catch (const EQuenbyError &e) {
    EXPECT_TRUE(e.Message().contains("COPY FROM STDIN")) << e.what();
  }
  EXPECT_EQ(Conn.FirstValue("SELECT 3"), "3");
  EXPECT_NO_THROW(Conn.Exec("COPY (SELECT 1) TO STDOUT"));
  EXPECT_EQ(Conn.FirstValue("SELECT 4"), "4");
}

TEST_F(ConnectionTest, CopyToStdoutRowsAreCountedAndDroppedOnEitherWait) {
  // The same checks run in both wait modes.
  for (const bool responsive : {false, true}) {
    SCOPED_TRACE(responsive ? "responsive" : "blocking");
    Conn.SetResponsive(responsive);
    Conn.Exec("COPY (SELECT g FROM generate_series(1, 30000) g) TO STDOUT");
    // The 30000 copied rows are counted and not kept. After any other statement the count is -1.
    EXPECT_EQ(Conn.CopyOutRows(), 30000);
    Conn.Exec("SELECT 1");
    EXPECT_EQ(Conn.CopyOutRows(), -1);
    // Rows for g = 1 to 4 go out before g = 5 divides by zero mid-copy. The error must surface,
    // and the connection must still answer.
    EXPECT_THROW(Conn.Exec("COPY (SELECT 1 / (g - 5) FROM generate_series(1, 9) g) TO STDOUT"),
                 EQuenbyError);
    EXPECT_EQ(Conn.FirstValue("SELECT 5"), "5");
  }
  // Ends in blocking mode, as the first pass ran.
  Conn.SetResponsive(false);
}

TEST_F(ConnectionTest, NoticesGoToTheHandlerNotStandardError) {
  QStringList notices;
  Conn.SetNoticeHandler([&](const QString &text) { notices << text; });
  // DROP IF EXISTS on a missing table raises exactly one NOTICE, which must reach the handler.
  Conn.Exec("DROP TABLE IF EXISTS " + T("never_there"));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_TRUE(notices[0].contains("does not exist, skipping")) << notices[0].toStdString();
}

} // namespace

// What a statement settled is learned from the server, whatever its words:
// its command tag, and whether the transaction left open still has the id
// it wrote under. A transaction that wrote nothing has nothing to undo.
TEST_F(ConnectionTest, EachWayToEndOrUndoWorkSaysWhatItSettled) {
  using TSettled = TPgConnection::TSettled;
  // Each case runs after BEGIN and an insert of 1. Before's statements run next, and the expected
  // value is the one Settled notification the statement should cause, or none.
  const struct {
    const char *Name;
    std::vector<const char *> Before; // after BEGIN and a write
    const char *Statement;
    std::optional<TSettled> Settled; // none: nothing settled
  } cases[] = {
      {"commit", {}, "COMMIT", TSettled::KeptAll},
      {"end", {}, "END", TSettled::KeptAll},
      {"commit and chain", {}, "commit /* c */ and chain", TSettled::KeptAll},
      {"rollback", {}, "ROLLBACK", TSettled::UndoneAll},
      {"rollback and chain", {}, "ROLLBACK AND CHAIN", TSettled::UndoneAll},
      {"abort and chain", {}, "abort transaction and chain", TSettled::UndoneAll},
      {"rollback to a savepoint", {"SAVEPOINT s"}, "ROLLBACK TO SAVEPOINT s", TSettled::UndonePart},
      {"rollback to a savepoint of an aborted transaction",
       {"SAVEPOINT s", "SELECT 1/0"},
       "ROLLBACK TO s",
       TSettled::UndonePart},
      {"commit of an aborted transaction", {"SELECT 1/0"}, "COMMIT", TSettled::UndoneAll},
      {"commit and chain of an aborted transaction",
       {"SELECT 1/0"},
       "COMMIT AND CHAIN",
       TSettled::UndoneAll},
      {"a commit refused at a deferred check",
       {"INSERT INTO @ VALUES (1)"},
       "COMMIT",
       TSettled::UndoneAll},
      {"release", {"SAVEPOINT s"}, "RELEASE SAVEPOINT s", std::nullopt},
      {"a failure", {}, "SELECT 1/0", std::nullopt},
  };
  const QString table = T("settles");
  // The deferred unique check lets a second 1 be inserted and fail only at COMMIT, which the
  // "deferred check" case relies on.
  Admin().Exec(QString("CREATE TABLE %1 (x int UNIQUE DEFERRABLE INITIALLY DEFERRED)").arg(table));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TSettled> told;
    // The callback reads Settled() when notified. The returned id is what StopWatchingSettled
    // takes.
    const int watch = Conn.WatchSettled([&] { told.push_back(Conn.Settled()); });
    Conn.Exec("BEGIN");
    Conn.Exec(QString("INSERT INTO %1 (x) VALUES (1)").arg(table));
    // Some Before statements fail on purpose (1/0, the deferred duplicate), so their errors are
    // swallowed.
    for (const char *sql : c.Before)
      try {
        Conn.Exec(QString(sql).replace("@", table));
      } catch (const EQuenbyError &) {
      }
    // The statement may fail as well (the refused commit, the plain failure). Only what it settled
    // is checked.
    try {
      Conn.Exec(c.Statement);
    } catch (const EQuenbyError &) {
    }
    Conn.StopWatchingSettled(watch);
    EXPECT_EQ(told, c.Settled ? std::vector<TSettled>{*c.Settled} : std::vector<TSettled>{});
    // Chained endings, savepoint cases and failures leave a transaction open, so it is rolled
    // back. The committed rows are then deleted so the next case starts empty.
    if (Conn.InTransaction())
      Conn.Exec("ROLLBACK");
    Admin().Exec("DELETE FROM " + table);
  }
}
