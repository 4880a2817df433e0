// Pipelines against the test server: results in the order queued, a failure
// that skips the rest up to its sync point only, explicit transactions and a
// commit that fails, prepared statements carrying bytes and text LOBs, the
// connection kept from other statements meanwhile, results larger than the
// socket buffers, and a connection lost or closed under a pipeline.

#include "platform/data/PgPipeline.h"
#include "DataFixture.h"
#include "platform/data/PgReader.h"

#include <memory>

using testenv::RandomBytes;
using testenv::Sha256Hex;

namespace {

// Three tables are made once for the suite and emptied before each test, so every test starts from
// no rows.
class PipelineTest : public DataTest {
protected:
  static void SetUpTestSuite() {
    DataTest::SetUpTestSuite();
    Admin().Exec(QString("CREATE TABLE %1.rows (id int PRIMARY KEY, data bytea)").arg(Schema()));
    // The deferred unique constraint is checked only at COMMIT, so two equal ids insert fine and
    // the commit itself fails with 23505.
    Admin().Exec(QString("CREATE TABLE %1.late (id int, UNIQUE (id) DEFERRABLE INITIALLY "
                         "DEFERRED)")
                     .arg(Schema()));
    Admin().Exec(
        QString("CREATE TABLE %1.docs (id int, t text, jb jsonb, v varchar(10))").arg(Schema()));
  }

  void SetUp() override {
    DataTest::SetUp();
    // Truncation runs on the admin connection, so it never meets a pipeline left on Conn.
    for (const char *table : {"rows", "late", "docs"})
      Admin().Exec("TRUNCATE " + T(table));
  }

  static QString Insert(int id) {
    return QString("INSERT INTO %1 (id) VALUES (%2)").arg(T("rows")).arg(id);
  }

  // The ids another connection sees, in order.
  static QStringList Ids(const QString &table = "rows") {
    QStringList ids;
    // The admin connection only sees committed rows, so this shows what a sync point or commit
    // actually kept.
    for (const QByteArray &id : Admin().Column("SELECT id FROM " + T(table) + " ORDER BY id"))
      ids << QString::fromUtf8(id);
    return ids;
  }

  // Reducing results to their states lets a whole pipeline's outcome compare in one expectation.
  static QList<TPgPipelineResult::TState> States(const QList<TPgPipelineResult> &results) {
    QList<TPgPipelineResult::TState> states;
    for (const TPgPipelineResult &result : results)
      states << result.State;
    return states;
  }
};

using S = TPgPipelineResult;

TEST_F(PipelineTest, ReportsEachStatementInTheOrderQueued) {
  TPgPipeline pipeline(Conn);
  pipeline.Send(Insert(1));
  // The bytes parameter carries an embedded NUL, which text transfer would cut short.
  pipeline.Send("INSERT INTO " + T("rows") + " (id, data) VALUES ($1, $2)",
                {TPgValue::Integer(2), TPgValue::Bytes(QByteArray("a\0b", 3))});
  // With rows 1 and 2 already inserted in the same pipeline, "id <= 2" touches both, giving the
  // tag UPDATE 2.
  pipeline.Send("UPDATE " + T("rows") + " SET data = 'x' WHERE id <= $1", {TPgValue::Integer(2)});
  // UNION of two distinct constants yields two rows, so Rows is 2 for a SELECT as well.
  pipeline.Send("SELECT 1 UNION SELECT 2");
  EXPECT_EQ(pipeline.Queued(), 4);
  const QList<TPgPipelineResult> results = pipeline.Sync();
  // Sync empties the queue.
  EXPECT_EQ(pipeline.Queued(), 0);
  ASSERT_EQ(States(results), QList({S::Ran, S::Ran, S::Ran, S::Ran}));
  EXPECT_EQ(results[0].CommandTag, "INSERT 0 1");
  EXPECT_EQ(results[2].CommandTag, "UPDATE 2");
  EXPECT_EQ(results[2].Rows, 2);
  EXPECT_EQ(results[3].Rows, 2);
  // Between two sync points without BEGIN: one transaction, committed at the sync.
  EXPECT_EQ(Ids(), QStringList({"1", "2"}));
  // A second Sync with nothing queued returns an empty list rather than failing.
  EXPECT_TRUE(pipeline.Sync().isEmpty());
}

TEST_F(PipelineTest, AFailureSkipsTheRestUpToItsSyncPointOnly) {
  TPgPipeline pipeline(Conn);
  pipeline.Send(Insert(1));
  // The second insert of id 1 breaks the primary key; the insert of 2 after it is then skipped,
  // not run.
  pipeline.Send(Insert(1));
  pipeline.Send(Insert(2));
  const QList<TPgPipelineResult> failed = pipeline.Sync();
  ASSERT_EQ(States(failed), QList({S::Ran, S::Failed, S::Skipped}));
  EXPECT_TRUE(failed[1].Message.startsWith("duplicate key value violates unique constraint"))
      << failed[1].Message.toStdString();
  EXPECT_TRUE(failed[1].Message.contains("Key (id)=(1) already exists.")); // the detail
  EXPECT_EQ(failed[1].SqlState, "23505");
  EXPECT_TRUE(failed[2].Message.isEmpty());
  EXPECT_TRUE(Ids().isEmpty()); // the implicit transaction was rolled back whole

  // The same pipeline keeps working after a failed sync point, and the next one is a fresh
  // implicit transaction.
  pipeline.Send(Insert(3));
  EXPECT_EQ(States(pipeline.Sync()), QList({S::Ran}));
  EXPECT_EQ(Ids(), QStringList({"3"}));
}

TEST_F(PipelineTest, ExplicitTransactionsCommitOrAreLeftForTheCallerToRollBack) {
  struct {
    const char *what;
    QString middle;
    QString table;
    QList<TPgPipelineResult::TState> states;
    bool leftOpen;
  } cases[] = {
      {"committed", Insert(1), "rows", {S::Ran, S::Ran, S::Ran}, false},
      {"failing statement", Insert(1), "rows", {S::Ran, S::Failed, S::Skipped}, true},
      {"failing commit",
       "INSERT INTO " + T("late") + " VALUES (1), (1)",
       "late",
       {S::Ran, S::Ran, S::Failed},
       false},
  };
  for (const auto &c : cases) {
    {
      // The pipeline lives in an inner scope, so it is destroyed before the connection's
      // transaction state is checked.
      TPgPipeline pipeline(Conn);
      pipeline.Send("BEGIN");
      pipeline.Send(c.middle);
      pipeline.Send("COMMIT");
      const QList<TPgPipelineResult> results = pipeline.Sync();
      EXPECT_EQ(States(results), c.states) << c.what;
      // value() returns a default result when the list is empty, so this never reads out of range.
      const TPgPipelineResult commit = results.value(results.size() - 1);
      // In the failing-statement case the last state is Skipped, so neither branch checks the
      // commit.
      if (c.states.last() == S::Ran) {
        EXPECT_EQ(commit.CommandTag, "COMMIT");
      } else if (c.states.last() == S::Failed) {
        EXPECT_EQ(commit.SqlState, "23505") << commit.Message.toStdString();
      }
    }
    // A failed statement inside BEGIN leaves an aborted transaction open for the caller; a failed
    // COMMIT ends it.
    EXPECT_EQ(Conn.InTransaction(), c.leftOpen) << c.what;
    if (c.leftOpen) {
      Conn.Exec("ROLLBACK");
    }
    // Only the committed case keeps id 1. The failing statement is rolled back, and the failed
    // commit keeps neither duplicate.
    EXPECT_EQ(Ids(c.table), c.table == "rows" ? QStringList({"1"}) : QStringList()) << c.what;
  }
}

TEST_F(PipelineTest, PreparedStatementCarriesBytesAndTextLobsOfEveryType) {
  const QString blobs = "INSERT INTO " + T("rows") + " (id, data) VALUES ($1, $2)";
  const QString docs = "INSERT INTO " + T("docs") + " (id, t, jb) VALUES ($1, $2, $3)";
  const QList<TPgValue> docSample = {TPgValue::Integer(0), TPgValue::TextLob({}),
                                     TPgValue::TextLob({})};
  // The server's parameter types let the text LOBs be bound as text and jsonb. The blob inserts
  // pass an empty list instead.
  const QList<TPgOid> docTypes = Conn.Describe(docs, docSample).ParamBaseTypes;
  QList<QByteArray> values;
  for (int i = 0; i < 20; ++i)
    values << RandomBytes(i * 5000, quint32(i));
  // One value is replaced by NULs and 0xFF, bytes that would not survive as text.
  values[3] = QByteArray("\0\0\xFF", 3);
  const QByteArray text = QString("Grüße, 東京\r\n").toUtf8();

  TPgPipeline pipeline(Conn);
  pipeline.Prepare(blobs, {TPgValue::Integer(0), TPgValue::Bytes({})});
  for (int i = 0; i < values.size(); ++i)
    pipeline.SendPrepared({TPgValue::Integer(i), TPgValue::Bytes(values[i])}, {});
  pipeline.Prepare(docs, docSample);
  pipeline.SendPrepared(
      {TPgValue::Integer(1), TPgValue::TextLob(text), TPgValue::TextLob(R"({"city": "東京"})")},
      docTypes);
  const QList<TPgPipelineResult> results = pipeline.Sync();
  // Two Prepare calls, twenty blob inserts and one docs insert: 2 + 20 + 1 = values.size() + 3
  // results.
  ASSERT_EQ(results.size(), values.size() + 3);
  for (const TPgPipelineResult &result : results)
    EXPECT_EQ(result.State, S::Ran) << result.Message.toStdString();

  QStringList expected, stored;
  for (int i = 0; i < values.size(); ++i)
    expected << Sha256Hex(values[i]);
  // The hashes are read in id order, which matches the order the values were sent.
  for (const QByteArray &hash :
       Admin().Column("SELECT encode(sha256(data), 'hex') FROM " + T("rows") + " ORDER BY id"))
    stored << QString::fromLatin1(hash);
  EXPECT_EQ(stored, expected);
  // The text is hashed as UTF-8 on both sides, and the city comes back through jsonb unchanged.
  EXPECT_EQ(Admin().Value("SELECT encode(sha256(convert_to(t, 'UTF8')), 'hex') || ' ' || "
                          "(jb->>'city') FROM " +
                          T("docs")),
            (Sha256Hex(text) + " 東京").toUtf8());
}

TEST_F(PipelineTest, TheConnectionRunsNothingElseWhileAPipelineIsOpen) {
  {
    TPgPipeline pipeline(Conn);
    pipeline.Send(Insert(1));
    // Each kind of work on the connection must be refused with a message naming the pipeline while
    // it is open.
    for (const auto &call : std::initializer_list<std::function<void()>>{
             [&] { Conn.Exec("SELECT 1"); },
             [&] { Conn.Describe("SELECT 1"); },
             [&] { TPgReader reader(Conn, "SELECT 1"); },
             [&] { TPgPipeline second(Conn); },
         }) {
      try {
        call();
        ADD_FAILURE() << "a statement ran beside the pipeline";
      } catch (const EQuenbyError &e) {
        EXPECT_TRUE(e.Message().contains("pipeline")) << e.what();
      }
    }
    // The refused calls leave the pipeline usable; this insert still queues.
    pipeline.Send(Insert(2));
    // Ended without a sync: what was queued still reaches its end.
  }
  // Two rows and no open transaction show that the destructor ran and committed what was queued.
  EXPECT_EQ(Conn.FirstValue("SELECT count(*) FROM " + T("rows")), "2");
  EXPECT_FALSE(Conn.InTransaction());
}

TEST_F(PipelineTest, ResultsLargerThanTheSocketBuffersDoNotStallIt) {
  // Each answer is 1 MiB of hexadecimal text while the next question is
  // still being sent: neither side may wait on the other for good.
  const QByteArray value = RandomBytes(512 * 1024, 7);
  TPgPipeline pipeline(Conn);
  for (int i = 0; i < 48; ++i)
    pipeline.Send("SELECT $1::bytea", {TPgValue::Bytes(value)});
  const QList<TPgPipelineResult> results = pipeline.Sync();
  ASSERT_EQ(results.size(), 48);
  EXPECT_EQ(States(results).count(S::Ran), 48);
}

TEST_F(PipelineTest, SyncPointsAnsweredLaterKeepTheirAnswersInOrderThroughALoss) {
  auto pipeline = std::make_unique<TPgPipeline>(Conn);
  pipeline->Send("BEGIN");
  pipeline->Send(Insert(1));
  pipeline->Send("COMMIT");
  // SendSync closes a sync point without waiting for it. Answers then returns one sync point's
  // results per call, in order.
  pipeline->SendSync();
  pipeline->Send(Insert(1));
  pipeline->SendSync();
  pipeline->Send(Insert(2));
  // Two sync points are sent and unread; the trailing insert has no sync yet, so it is not
  // counted.
  EXPECT_EQ(pipeline->Unanswered(), 2);
  EXPECT_EQ(States(pipeline->Answers()), QList({S::Ran, S::Ran, S::Ran}));
  EXPECT_EQ(States(pipeline->Answers()), QList({S::Failed}));
  // The third call is empty because the last insert still waits for a sync point.
  EXPECT_TRUE(pipeline->Answers().isEmpty());
  EXPECT_EQ(States(pipeline->Sync()), QList({S::Ran}));
  EXPECT_EQ(Ids(), QStringList({"1", "2"}));

  // The server ends the session after it answered a commit that was not read
  // yet; statements sent after that fail, and the commit's answer stays.
  pipeline->Send("BEGIN");
  pipeline->Send(Insert(3));
  pipeline->Send("COMMIT");
  pipeline->SendSync();
  // The backend ends itself after the commit's sync point has already been answered.
  pipeline->Send("SELECT pg_terminate_backend(pg_backend_pid())");
  const QByteArray value = RandomBytes(1024 * 1024, 3);
  // Sending 16 MiB after the loss may or may not fail before the socket notices, so both outcomes
  // are accepted.
  try {
    for (int i = 0; i < 16; ++i)
      pipeline->Send("SELECT $1::bytea", {TPgValue::Bytes(value)});
    pipeline->SendSync();
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.Kind(), TErrorKind::ConnectionLost) << e.what();
  }
  // The commit's answer, received before the loss, is still returned first.
  EXPECT_EQ(States(pipeline->Answers()), QList({S::Ran, S::Ran, S::Ran}));
  const QList<TPgPipelineResult> lost = pipeline->Answers();
  EXPECT_TRUE(lost.isEmpty() || lost.last().State == S::Failed);
  pipeline.reset();
  EXPECT_FALSE(Conn.Connected());
  // Id 3 survives because its commit completed before the backend ended.
  EXPECT_EQ(Ids(), QStringList({"1", "2", "3"}));
  // The connection is restored for the fixture's teardown.
  Conn.Connect(TestConnectParams());
}

TEST_F(PipelineTest, ALostConnectionFailsWhatItLeftUnanswered) {
  // The pid is read before the pipeline opens, since no other statement may run on Conn while it
  // is open.
  const QString pid = *Conn.FirstValue("SELECT pg_backend_pid()");
  auto pipeline = std::make_unique<TPgPipeline>(Conn);
  pipeline->Send(Insert(1));
  Admin().Exec("SELECT pg_terminate_backend(" + pid + ")");
  pipeline->Send(Insert(2));
  // Either the sync is sent and both inserts report the loss, or sending fails and Sync throws.
  try {
    const QList<TPgPipelineResult> results = pipeline->Sync();
    ASSERT_EQ(results.size(), 2);
    for (const TPgPipelineResult &result : results) {
      EXPECT_EQ(result.State, S::Failed);
      EXPECT_FALSE(result.Message.isEmpty());
      EXPECT_EQ(result.Kind, TErrorKind::ConnectionLost) << result.Message.toStdString();
    }
  } catch (const EQuenbyError &e) {
    EXPECT_FALSE(e.Message().isEmpty()); // the sync itself could not be sent
    EXPECT_EQ(e.Kind(), TErrorKind::ConnectionLost) << e.what();
  }
  pipeline.reset();
  EXPECT_FALSE(Conn.Connected());
  // Neither insert was committed.
  EXPECT_TRUE(Ids().isEmpty());

  // Closing the connection under a pipeline leaves the pipeline harmless.
  Conn.Connect(TestConnectParams());
  pipeline = std::make_unique<TPgPipeline>(Conn);
  pipeline->Send(Insert(3));
  // Disconnecting under an open pipeline makes its later Send and Sync throw instead of reaching a
  // closed socket.
  Conn.Disconnect();
  EXPECT_THROW(pipeline->Send(Insert(4)), EQuenbyError);
  EXPECT_THROW(pipeline->Sync(), EQuenbyError);
  pipeline.reset();
  Conn.Connect(TestConnectParams());
  // After the pipeline is destroyed, the reconnected connection runs statements again.
  EXPECT_EQ(Conn.FirstValue("SELECT 1"), "1");
}

} // namespace
