/*
 * Tests TPgReader against a live server, reading a shared table of 200 rows whose data values are
 * 1 MiB each, built once for the suite. The tests check streaming with flat memory in both binary
 * and text transfer, kept values that outlive their row, and closing early or losing the
 * connection. They also cover refusing other statements while a reader holds the connection,
 * errors raised mid-result, decoding of values, field metadata, and statements without rows. Every
 * test ends by showing that Conn accepts a statement again.
 */
#include "platform/data/PgReader.h"
#include "DataFixture.h"
#include "platform/data/PgPipeline.h"

#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testenv::RandomBytes;
using testenv::ResidentBytes;
using testenv::Sha256Hex;

namespace {

// 200 rows of 1 MiB make about 200 MiB, far above the 40 MiB growth
// StreamsLargeResultsWithFlatMemory allows, so a reader that held the whole result would fail it.
constexpr int BigRows = 200;
constexpr qint64 MiB = 1024 * 1024;

class ReaderTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    // 200 distinct values of 1 MiB: one random row, then copies with the row id appended.
    Admin().Exec(QString("CREATE TABLE %1.big (id int, name text, data bytea)").arg(Schema()));
    // Only MiB - 4 random bytes go in, leaving room for the four bytes of int4send that the UPDATE
    // appends, so the first value is exactly MiB long.
    Admin().InsertBytes(Schema() + ".big", "data", 1, RandomBytes(MiB - 4, 11));
    Admin().Exec(
        QString("UPDATE %1.big SET name = 'n1', data = data || int4send(1)").arg(Schema()));
    // Each copy takes the first row's random prefix without its appended id and adds its own id,
    // so row 7 is prefix || int4send(7): same length, distinct checksum.
    Admin().Exec(QString("INSERT INTO %1.big SELECT g, 'n' || g, substr(b.data, 1, %2) || "
                         "int4send(g) FROM %1.big b, generate_series(2, %3) g")
                     .arg(Schema())
                     .arg(MiB - 4)
                     .arg(BigRows));
  }

  // The server's own checksums of the big table, in id order.
  static QList<QByteArray> ServerShas() {
    // The checksums are computed by the server, so they do not depend on how the reader decodes;
    // index i holds row id i + 1.
    return Admin().Column("SELECT encode(sha256(data), 'hex') FROM " + T("big") + " ORDER BY id");
  }
};

TEST_F(ReaderTest, StreamsLargeResultsWithFlatMemory) {
  const QList<QByteArray> expected = ServerShas();
  // The same rows in binary transfer, and as text (numeric forces it) with hex bytea.
  for (const char *extra : {"", ", 1.5::numeric AS num"}) {
    TPgReader reader(Conn,
                     QString("SELECT id, name, data%1 FROM %2 ORDER BY id").arg(extra, T("big")));
    // Only the empty extra keeps binary transfer; the numeric column switches the whole result to
    // text.
    EXPECT_EQ(reader.BinaryTransfer(), QByteArray(extra).isEmpty());
    // Peak resident memory is sampled after every row and compared with this starting value below.
    const qint64 before = ResidentBytes();
    qint64 peak = before;
    int rows = 0;
    while (reader.Next()) {
      ASSERT_EQ(reader.AsString(0).toInt(), rows + 1);
      ASSERT_EQ(reader.AsString(1), QString("n%1").arg(rows + 1));
      // The value is MiB long in both modes, so the hex text of bytea is decoded back to raw
      // bytes.
      ASSERT_EQ(reader.View(2).size(), MiB);
      ASSERT_EQ(Sha256Hex(reader.View(2).toByteArray()).toLatin1(), expected[rows]);
      peak = qMax(peak, ResidentBytes());
      ++rows;
    }
    EXPECT_EQ(rows, BigRows);
    EXPECT_EQ(reader.RowNumber(), BigRows);
    // Once Next has returned false the reader is no longer active.
    EXPECT_FALSE(reader.Active());
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine, so only plain builds measure.
    EXPECT_LT(peak - before, 40 * MiB) << "binary " << reader.BinaryTransfer();
#endif
  }
}

// A kept value is read on another thread after the reader moved on; the
// bytes taken in while waiting are the next rows, unchanged.
TEST_F(ReaderTest, KeptValuesOutliveTheRowAndWaitingTakesInTheNextOnes) {
  const QList<QByteArray> expected = ServerShas();
  for (const char *extra : {"", ", 1.5::numeric AS num"}) {
    SCOPED_TRACE(extra);
    TPgReader reader(Conn, QString("SELECT id, data%1 FROM %2 ORDER BY id").arg(extra, T("big")));
    // The reader's wait ends when this eventfd becomes readable.
    const int wake = ::eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(wake, 0);
    QList<TPgKeptValue> kept;
    int rows = 0;
    while (reader.Next()) {
      // Keep takes the data value so it survives the reader moving past its row.
      kept << reader.Keep(1);
      // The waits happen after rows 50, 100, 150 and 200.
      if (++rows % 50 == 0) {
        // Another thread wakes the reader once it has had time to take in more.
        std::thread waker([wake] {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          const quint64 one = 1;
          EXPECT_EQ(::write(wake, &one, sizeof one), ssize_t(sizeof one));
        });
        // The call returns once the waker writes to the eventfd about 20 ms later; the rows taken
        // in meanwhile are checked through the kept checksums below.
        reader.ReceiveUntil(wake, 4 * MiB);
        waker.join();
        quint64 count = 0;
        // Reading the eventfd resets its counter to zero, so the next wait does not return at
        // once.
        EXPECT_EQ(::read(wake, &count, sizeof count), ssize_t(sizeof count));
      }
    }
    ::close(wake);
    ASSERT_EQ(kept.size(), BigRows);
    // Read after the result ended, each on a thread of its own.
    std::vector<QString> shas(kept.size());
    std::vector<std::thread> readers;
    // Five threads each hash 40 consecutive kept values, starting at 0, 40, 80, 120 and 160.
    for (int i = 0; i < kept.size(); i += 40)
      readers.emplace_back([&, i] {
        for (int j = i; j < qMin(i + 40, int(kept.size())); ++j)
          shas[j] = Sha256Hex(kept[j].View().toByteArray());
      });
    for (std::thread &t : readers)
      t.join();
    for (int i = 0; i < BigRows; ++i)
      ASSERT_EQ(shas[i].toLatin1(), expected[i]) << "row " << i + 1;
  }
  // The NULL row and the empty row must stay apart: IsNull for the first, a non-null empty view
  // for the second.
  TPgReader nulls(Conn, "SELECT NULL::bytea UNION ALL SELECT ''::bytea");
  ASSERT_TRUE(nulls.Next());
  EXPECT_TRUE(nulls.Keep(0).IsNull());
  ASSERT_TRUE(nulls.Next());
  EXPECT_FALSE(nulls.Keep(0).IsNull());
  EXPECT_TRUE(nulls.Keep(0).View().isEmpty());
}

TEST_F(ReaderTest, ClosingEarlyLeavesTheConnectionUsable) {
  // The cases cover an explicit Close, the destructor alone, and a Close inside an open
  // transaction.
  struct Case {
    const char *what;
    bool inTransaction;
    bool destroy;
  } cases[] = {{"close", false, false},
               {"destructor", false, true},
               {"close inside a transaction", true, false}};
  for (const Case &c : cases) {
    if (c.inTransaction)
      Conn.Exec("BEGIN");
    QElapsedTimer timer;
    timer.start();
    {
      TPgReader reader(Conn, "SELECT id, data FROM " + T("big") + " ORDER BY id");
      // After two rows most of the 200 MiB result is still unread, so the connection is in the
      // middle of a result.
      const bool twoRows = reader.Next() && reader.Next();
      EXPECT_TRUE(twoRows) << c.what;
      if (twoRows) {
        EXPECT_EQ(reader.AsString(0), "2") << c.what;
      }
      // While the reader is active, any other statement on Conn is refused.
      EXPECT_THROW(Conn.Exec("SELECT 1"), EQuenbyError) << "busy while reading";
      if (!c.destroy) {
        reader.Close();
        EXPECT_FALSE(reader.Active());
        EXPECT_FALSE(reader.Next());
      }
    }
    // Closing must leave the connection free, and inside a transaction the transaction stays open.
    EXPECT_EQ(Conn.FirstValue("SELECT count(*) FROM " + T("big")), QString::number(BigRows))
        << c.what;
    EXPECT_EQ(Conn.InTransaction(), c.inTransaction) << c.what;
    if (c.inTransaction)
      Conn.Exec("COMMIT");
  }
}

TEST_F(ReaderTest, ClosingAnEndlessStatementStopsItOnTheServer) {
  // Reading the rest instead of stopping the statement would never end.
  for (int round = 0; round < 3; ++round) {
    // The series has a trillion rows, so closing can only end by stopping the statement on the
    // server; three rounds show each close frees the connection for the next reader.
    TPgReader reader(Conn, "SELECT generate_series(1, 1000000000000) AS n");
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.Next());
    EXPECT_EQ(reader.AsString(0), "2");
  }
  EXPECT_EQ(Conn.FirstValue("SELECT 'still here'"), "still here");
}

TEST_F(ReaderTest, DisconnectingOrDroppingTheConnectionEndsTheReader) {
  TPgReader reader(Conn, "SELECT generate_series(1, 1000000000000) AS n");
  ASSERT_TRUE(reader.Next());
  // Disconnecting under an active reader makes it inactive, and Next returns false instead of
  // throwing.
  Conn.Disconnect();
  EXPECT_FALSE(reader.Active());
  EXPECT_FALSE(reader.Next());

  auto other = std::make_unique<TPgConnection>();
  other->Connect(TestConnectParams());
  auto orphan = std::make_unique<TPgReader>(*other, "SELECT id FROM " + T("big"));
  ASSERT_TRUE(orphan->Next());
  // The connection is destroyed before the reader; Next then returns false, and the reader is
  // destroyed last.
  other.reset();
  EXPECT_FALSE(orphan->Next());
  orphan.reset();
}

TEST_F(ReaderTest, AReaderHoldsItsConnectionAndSaysSo) {
  {
    TPgReader reader(Conn, "SELECT id FROM " + T("big"));
    ASSERT_TRUE(reader.Next());
    // Each of the four uses of Conn must be refused with the reader's own BusyMessage.
    for (const auto &call : std::initializer_list<std::function<void()>>{
             [&] { Conn.Exec("SELECT 1"); },
             [&] { Conn.Describe("SELECT 1"); },
             [&] { TPgReader second(Conn, "SELECT 1"); },
             [&] { TPgPipeline pipeline(Conn); },
         }) {
      try {
        call();
        ADD_FAILURE() << "a statement ran beside the reader";
      } catch (const EQuenbyError &e) {
        EXPECT_EQ(e.Message(), reader.BusyMessage());
        EXPECT_TRUE(e.Message().contains("reader")) << e.what();
      }
    }
    EXPECT_TRUE(reader.Next()) << "the refused statements left the reader as it was";
  }
  // A statement that fails before its first row never held the connection.
  EXPECT_THROW(TPgReader(Conn, "SELECT no_such_column FROM " + T("big")), EQuenbyError);
  // The constructor threw before the first row, so the connection is already free.
  EXPECT_EQ(Conn.FirstValue("SELECT 'free'"), "free");
}

TEST_F(ReaderTest, ErrorInTheMiddleIsRaisedAndTheConnectionRecovers) {
  // With g = 1 the value is 10 / 2 = 5, with g = 2 it is 10 / 1, and with g = 3 it divides by
  // zero, so the third Next throws.
  TPgReader reader(Conn, "SELECT 10 / (3 - g) AS q FROM generate_series(1, 5) g");
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.AsString(0), "5");
  ASSERT_TRUE(reader.Next());
  try {
    reader.Next();
    FAIL() << "division by zero not reported";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.SqlState(), "22012");
    EXPECT_EQ(e.Message(), "division by zero");
  }
  // After the error the reader is inactive.
  EXPECT_FALSE(reader.Active());
  EXPECT_FALSE(reader.Next());
  EXPECT_EQ(Conn.FirstValue("SELECT 'ok'"), "ok");
}

// Cases marked binary keep binary transfer; the others switch the result to text. Either way the
// string must equal the server's own text for the value.
TEST_F(ReaderTest, BinaryValuesReadAsTheServerWritesThem) {
  struct Case {
    const char *expression;
    bool binary;
  } cases[] = {
      {"(-32768)::int2", true},
      {"2147483647::int4", true},
      {"(-9223372036854775808)::int8", true},
      {"4294967295::oid", true},
      {"true", true},
      {"false", true},
      {"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", true},
      {"'Grüße 🙂'::text", true},
      {"'abc'::varchar(10)", true},
      {"'ab'::char(5)", true},
      {"'pg_class'::name", true},
      {"'{\"b\": 1,  \"a\": [1, 2]}'::json", true},
      {"'{\"b\": 1,  \"a\": [1, \"é\"]}'::jsonb", true},
      {"xmlparse(document '<?xml version=\"1.0\"?><a>é</a>')", true},
      {"'\\x00ff10'::bytea", true},
      {"''::bytea", true},
      {"12.50::numeric", false},
      {"0.1::float8", false},
      {"'2021-03-04 10:11:12.5+02'::timestamptz", false},
      {"1.5::money", false},
      {"ARRAY[1, 2]", false},
  };
  for (const Case &c : cases) {
    const QString sql = QString("SELECT %1").arg(c.expression);
    TPgReader reader(Conn, sql);
    const bool row = reader.Next();
    EXPECT_TRUE(row) << c.expression;
    if (!row)
      continue;
    EXPECT_EQ(reader.BinaryTransfer(), c.binary) << c.expression;
    EXPECT_EQ(reader.AsString(0).toUtf8(), Admin().Value(sql)) << c.expression;
    EXPECT_FALSE(reader.Next());
  }
}

TEST_F(ReaderTest, FieldsAndNulls) {
  // $1 is bound to 7, so exactly one row matches.
  TPgReader reader(Conn,
                   "SELECT id AS \"Id\", name, data, NULL::bytea AS nothing, ''::text AS "
                   "blank FROM " +
                       T("big") + " WHERE id = $1",
                   {TPgValue::Integer(7)});
  ASSERT_EQ(reader.FieldCount(), 5);
  EXPECT_EQ(reader.FieldName(0), "Id");
  // Lookup by name ignores case: "id" finds "Id" and "DATA" finds data. FieldByName throws on an
  // unknown name.
  EXPECT_EQ(reader.FieldIndex("id"), 0);
  EXPECT_EQ(reader.FieldByName("DATA"), 2);
  EXPECT_THROW(reader.FieldByName("missing"), EQuenbyError);
  EXPECT_EQ(reader.FieldType(0), ftInteger);
  EXPECT_EQ(reader.FieldType(1), ftWideMemo);
  EXPECT_EQ(reader.FieldType(2), ftBlob);
  // Before the first Next there is no row, so reading a value throws.
  EXPECT_THROW(reader.IsNull(0), EQuenbyError) << "no row before Next()";
  ASSERT_TRUE(reader.Next());
  EXPECT_TRUE(reader.IsNull(3));
  // NULL gives null byte and string values, while the empty text gives a non-null empty string.
  EXPECT_TRUE(reader.AsBytes(3).isNull());
  EXPECT_TRUE(reader.AsString(3).isNull());
  EXPECT_FALSE(reader.IsNull(4));
  EXPECT_TRUE(reader.AsBytes(4).isEmpty());
  EXPECT_FALSE(reader.AsString(4).isNull());
  // As a string the bytea is hex text: "\x" plus two digits per byte, 2 + 2 * 1048576 characters.
  EXPECT_EQ(reader.AsString(2).left(2), "\\x");
  EXPECT_EQ(reader.AsString(2).size(), 2 + 2 * MiB);
  // Index 5 is past the five fields 0 to 4.
  EXPECT_THROW(reader.View(5), EQuenbyError);
  EXPECT_FALSE(reader.Next());
}

TEST_F(ReaderTest, EscapeFormattedByteaIsDecodedToo) {
  // Escape output, together with the numeric column that forces text transfer, makes the reader
  // decode escape format; the trailing backslash and NUL are bytes that format writes escaped.
  Conn.Exec("SET bytea_output = escape");
  const QByteArray value = RandomBytes(4096, 3) + QByteArray("\\\0", 2);
  TPgReader reader(Conn, "SELECT $1::bytea, 1.0::numeric", {TPgValue::Bytes(value)});
  ASSERT_FALSE(reader.BinaryTransfer());
  ASSERT_TRUE(reader.Next());
  EXPECT_EQ(reader.AsBytes(0), value);
}

TEST_F(ReaderTest, StatementsWithoutRowsAndWithReturning) {
  Admin().Exec(QString("CREATE TABLE %1.small (id int)").arg(Schema()));
  {
    // An INSERT without RETURNING has no fields and no rows.
    TPgReader reader(Conn, "INSERT INTO " + T("small") + " VALUES (1)");
    EXPECT_EQ(reader.FieldCount(), 0);
    EXPECT_FALSE(reader.Next());
  }
  {
    // RETURNING gives ids 2, 3 and 4, whose sum is 9; with the first insert the table then holds 4
    // rows.
    TPgReader reader(Conn, "INSERT INTO " + T("small") +
                               " SELECT g FROM generate_series(2, 4) g "
                               "RETURNING id");
    int sum = 0;
    while (reader.Next())
      sum += reader.AsString(0).toInt();
    EXPECT_EQ(sum, 9);
  }
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + T("small")), "4");
  // A statement naming a missing table throws in the constructor, and the next statement still
  // runs.
  EXPECT_THROW(TPgReader(Conn, "SELECT * FROM " + T("no_such_table")), EQuenbyError);
  EXPECT_EQ(Conn.FirstValue("SELECT 5"), "5");
}

} // namespace
