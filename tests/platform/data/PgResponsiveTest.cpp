// A responsive connection (a windowed run's) waits for a long statement in a
// local event loop: events go on, Stop cancels, nothing else runs meanwhile,
// and a session ended by the server is noticed.
#include "DataFixture.h"
#include "platform/data/PgActivity.h"
#include "platform/data/PgReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <functional>

namespace {

class ResponsiveTest : public DataTest {
protected:
  void SetUp() override {
    Conn.SetResponsive(true);
    DataTest::SetUp();
  }

  int Backend() { return Conn.FirstValue("SELECT pg_backend_pid()").value_or("0").toInt(); }
};

TEST_F(ResponsiveTest, ALongStatementLetsEventsThroughAndStopCancelsIt) {
  QSignalSpy busy(&TPgActivity::Instance(), &TPgActivity::BusyChanged);
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(50);
  bool busyInside = false;
  QTimer::singleShot(700, [&] {
    busyInside = TPgActivity::Instance().Busy() && Conn.Busy();
    TPgActivity::Instance().StopAll();
  });
  QElapsedTimer timer;
  timer.start();
  try {
    Conn.Exec("SELECT pg_sleep(30)");
    FAIL() << "the statement was not stopped";
  } catch (const EQuenbyError &error) {
    EXPECT_TRUE(error.Message().contains("canceling statement due to user request"))
        << error.Message().toStdString();
  }
  EXPECT_LT(timer.elapsed(), 1700);
  EXPECT_TRUE(busyInside);
  EXPECT_GE(ticks, 5) << "the timer's events did not get through during the wait";
  ASSERT_EQ(busy.count(), 2);
  EXPECT_TRUE(busy.at(0).at(0).toBool());
  EXPECT_FALSE(busy.at(1).at(0).toBool());
  EXPECT_FALSE(TPgActivity::Instance().Busy());
  // The connection is usable again at once.
  EXPECT_EQ(Conn.FirstValue("SELECT 41 + 1"), QString("42"));
}

// A reader waiting for a row waits as a statement does: events go on and
// Stop cancels the wait, after which the connection is free.
TEST_F(ResponsiveTest, AReaderWaitingForARowLetsEventsThroughAndStopCancelsIt) {
  TPgReader reader(Conn, "SELECT g FROM generate_series(1, 2) g WHERE g = 1 OR pg_sleep(30) IS "
                         "NOT NULL");
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(50);
  QTimer::singleShot(700, [] { TPgActivity::Instance().StopAll(); });
  QElapsedTimer timer;
  timer.start();
  try {
    while (reader.Next()) {
    }
    FAIL() << "the wait was not stopped";
  } catch (const EQuenbyError &error) {
    EXPECT_EQ(error.SqlState(), "57014") << error.Message().toStdString();
  }
  EXPECT_LT(timer.elapsed(), 1700);
  EXPECT_GE(ticks, 5) << "the timer's events did not get through during the wait";
  EXPECT_FALSE(reader.Active());
  EXPECT_EQ(Conn.FirstValue("SELECT 41 + 1"), QString("42"));
}

TEST_F(ResponsiveTest, AStatementFromANestedEventIsRefusedWhileOneRuns) {
  QString refusal;
  QTimer::singleShot(300, [&] {
    try {
      Conn.Exec("SELECT 1");
    } catch (const EQuenbyError &error) {
      refusal = error.Message();
    }
  });
  Conn.Exec("SELECT pg_sleep(0.8)");
  EXPECT_EQ(refusal, TPgConnection::BusyMessage());
}

TEST_F(ResponsiveTest, ResultsAndErrorsAreThoseOfTheBlockingCalls) {
  const TPgResult rows = Conn.Query("SELECT g, pg_sleep(0.0) FROM generate_series(1, 3) g "
                                    "WHERE g > $1",
                                    {TPgValue::Integer(1)});
  EXPECT_EQ(rows.RowCount(), 2);
  EXPECT_EQ(Conn.Exec("SELECT pg_sleep(0.3)"), 1);
  EXPECT_EQ(Conn.Describe("SELECT 1 AS a, 'x'::text AS b").Columns.size(), 2);
  try {
    Conn.Exec("SELECT 1 / 0 FROM pg_sleep(0.3)");
    FAIL();
  } catch (const EQuenbyError &error) {
    EXPECT_EQ(error.SqlState(), "22012");
  }
}

TEST_F(ResponsiveTest, ASessionEndedByTheServerIsToldOnceWhileIdle) {
  int told = 0;
  QString reason;
  Conn.SetLostHandler([&](const EQuenbyError &error) {
    ++told;
    reason = error.Message();
  });
  const int pid = Backend();
  Admin().Exec(QString("SELECT pg_terminate_backend(%1)").arg(pid));
  EXPECT_TRUE(testenv::WaitFor(
      [&] {
        QCoreApplication::processEvents();
        return told > 0;
      },
      10000));
  EXPECT_TRUE(reason.contains("terminating connection")) << reason.toStdString();
  EXPECT_FALSE(Conn.Connected());
  EXPECT_THROW(Conn.Exec("SELECT 1"), EQuenbyError);
  EXPECT_EQ(told, 1);
}

TEST_F(ResponsiveTest, ASessionEndedDuringAStatementIsToldOnce) {
  // A plain statement, and a copy whose rows trickle to nowhere.
  for (const char *statement :
       {"SELECT pg_sleep(20)",
        "COPY (SELECT pg_sleep(0.001), g FROM generate_series(1, 100000) g) TO STDOUT"}) {
    SCOPED_TRACE(statement);
    Conn.Connect(Conn.Params());
    int told = 0;
    Conn.SetLostHandler([&](const EQuenbyError &) { ++told; });
    const int pid = Backend();
    QTimer::singleShot(300,
                       [&] { Admin().Exec(QString("SELECT pg_terminate_backend(%1)").arg(pid)); });
    QElapsedTimer timer;
    timer.start();
    try {
      Conn.Exec(statement);
      FAIL();
    } catch (const EQuenbyError &error) {
      EXPECT_EQ(error.Kind(), TErrorKind::ConnectionLost) << error.Message().toStdString();
    }
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_THROW(Conn.Exec("SELECT 1"), EQuenbyError);
    EXPECT_EQ(told, 1);
  }
}

// The server says "canceling statement" for every cancel: only the one the
// program asked, a Stop, is the user's own act; another session's cancel and
// a timeout stay failures, and a cancel asked while idle marks nothing after it.
TEST_F(ResponsiveTest, OnlyTheProgramsOwnCancelIsAStop) {
  const int pid = Backend();
  const struct {
    const char *name;
    const char *setting; // for the statement, reset after it
    bool idleCancelFirst;
    std::function<void()> cancel; // once the statement waits; none: it times out
    TErrorKind kind;
  } cases[] = {
      {"Stop", nullptr, false, [] { TPgActivity::Instance().StopAll(); }, TErrorKind::Stopped},
      {"another session's cancel", nullptr, false,
       [pid] { Admin().Exec(QString("SELECT pg_cancel_backend(%1)").arg(pid)); },
       TErrorKind::StatementRefused},
      {"another session's cancel after a Stop asked while idle", nullptr, true,
       [pid] { Admin().Exec(QString("SELECT pg_cancel_backend(%1)").arg(pid)); },
       TErrorKind::StatementRefused},
      {"statement_timeout", "SET statement_timeout = '300ms'", false, nullptr,
       TErrorKind::StatementRefused},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting)
      Conn.Exec(c.setting);
    if (c.idleCancelFirst)
      Conn.CancelStatement();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!Conn.Busy() || !c.cancel)
        return;
      poll.stop();
      c.cancel();
    });
    poll.start(20);
    try {
      Conn.Exec("SELECT pg_sleep(30)");
      ADD_FAILURE() << "the statement was not cancelled";
    } catch (const EQuenbyError &error) {
      EXPECT_EQ(error.SqlState(), "57014") << error.Message().toStdString();
      EXPECT_EQ(error.Kind(), c.kind) << error.Message().toStdString();
    }
    Conn.Exec("RESET statement_timeout");
  }
}

} // namespace
