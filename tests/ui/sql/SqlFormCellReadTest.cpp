// A cell button whose value cannot be read while another session locks the
// table: Esc in the query window stops the read quietly, and the field editor
// that opens on the cell holds nothing it could write; a save of the editor
// ended while the row is locked stores nothing and looks stored nowhere.

#include "ui/sql/SqlFormFixture.h"

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "platform/data/PgActivity.h"
#include "ui/toolkit/MessageService.h"
#include "ui/viewers/FieldEditForm.h"

#include "support/QtPrint.h"

#include <QStatusBar>
#include <QThread>
#include <libpq-fe.h>

TEST_F(SqlFormTest, EscWhileACellsValueWaitsForALockStopsTheReadAndNothingTypedIsStored) {
  TPgConnection &pg = App->DBObjectFactory()->GetConnection().Pg();
  // As in a windowed run: a statement waits in a local event loop.
  pg.SetResponsive(true);
  struct TBlocking {
    TPgConnection &Pg;
    ~TBlocking() { Pg.SetResponsive(false); }
  } blocking{pg};
  const QString table = Table("kv");
  testenv::PgAdmin admin;
  admin.Exec(QString("CREATE TABLE %1 (id int PRIMARY KEY, v text)").arg(table));
  admin.Exec(QString("INSERT INTO %1 VALUES (1, 'DOC-START ' || repeat('body ', 20000) || "
                     "'DOC-END'), (2, 'small')")
                 .arg(table));
  Run(QString("select * from %1 order by id").arg(table));
  ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
  bool smallShown = false;
  {
    const auto small = drive::OnModal<TFieldEditForm>([&](TFieldEditForm &editor) {
      smallShown = true;
      EXPECT_EQ(editor.windowTitle(), "Column: v");
      editor.reject();
    });
    ClickCellButton(1, 1);
    ASSERT_TRUE(drive::WaitFor([&] { return smallShown && Grid()->isEnabled(); }));
  }

  testenv::PgAdmin locker;
  locker.Exec("BEGIN");
  locker.Exec(QString("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE").arg(table));
  const auto waitsForTheLock = [&] {
    return admin
               .Value(QString("SELECT count(*) FROM pg_locks WHERE pid = %1 AND NOT granted")
                          .arg(PQbackendPID(pg.Handle())))
               .toInt() > 0;
  };
  // Once the window waits for the value, the user presses Esc in it.
  const auto pressEsc = QObject::connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged,
                                         Form.get(), [&](bool busy) {
                                           if (!busy)
                                             return;
                                           for (int i = 0; i < 1000 && !waitsForTheLock(); ++i)
                                             QThread::msleep(10);
                                           QTest::keyClick(Form.get(), Qt::Key_Escape);
                                         });
  TMemoryLogAppender errors;
  errors.WithErrorLevel();
  TLog::Global().AddAppender(&errors);
  TMessageRecorder messages(TMsgAnswer::Yes);
  QString title, status;
  bool shown = false;
  {
    const auto editor = drive::OnModal<TFieldEditForm>([&](TFieldEditForm &form) {
      QObject::disconnect(pressEsc);
      shown = true;
      title = form.windowTitle();
      status = drive::Find<QStatusBar>(&form, "StatusBar")->currentMessage();
      auto *memo = drive::Find<QPlainTextEdit>(&form, "DBMemo");
      EXPECT_TRUE(memo->isReadOnly());
      QTest::keyClicks(memo, "note");
      form.reject();
    });
    ClickCellButton(0, 1);
    ASSERT_TRUE(drive::WaitFor([&] { return shown && Grid()->isEnabled(); }));
  }
  QObject::disconnect(pressEsc);
  TLog::Global().RemoveAppender(&errors);
  locker.Exec("ROLLBACK");

  EXPECT_EQ(title, "Column: v  (ReadOnly)");
  EXPECT_EQ(status, "The value was not read: the read was stopped.");
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
  EXPECT_EQ(errors.GetText(), QString());
  EXPECT_EQ(Form->DataSet().State(), TPgDataSet::dsBrowse);
  EXPECT_EQ(admin.Value(QString("SELECT length(v) FROM %1 WHERE id = 1").arg(table)), "100017");
  EXPECT_EQ(admin.Value(QString("SELECT v FROM %1 WHERE id = 2").arg(table)), "small");
}

// The field editor's save of a value read whole, ended while another session
// locks the row: by Esc in the query window (quiet) or by statement_timeout
// (said). Nothing is stored, and the grid never shows the typed value as if
// it were: the row stays in edit as typed, or shows what is stored.
TEST_F(SqlFormTest, ASaveOfTheFieldEditorEndedWhileTheRowIsLockedLooksStoredNowhere) {
  TPgConnection &pg = App->DBObjectFactory()->GetConnection().Pg();
  pg.SetResponsive(true);
  struct TBlocking {
    TPgConnection &Pg;
    ~TBlocking() { Pg.SetResponsive(false); }
  } blocking{pg};
  const QString table = Table("ks");
  testenv::PgAdmin admin;
  admin.Exec(QString("CREATE TABLE %1 (id int PRIMARY KEY, v text)").arg(table));
  const QString stored = QString("SELECT v FROM %1 WHERE id = 2").arg(table);
  const struct {
    const char *name;
    bool stop; // Esc in the query window; else the session's statement_timeout
  } cases[] = {{"Esc", true}, {"statement_timeout", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    admin.Exec(QString("TRUNCATE %1; INSERT INTO %1 VALUES (1, 'one'), (2, 'small')").arg(table));
    Run(QString("select * from %1 order by id").arg(table));
    ASSERT_TRUE(Form->GridShown()) << Memo().toStdString();
    testenv::PgAdmin locker;
    QMetaObject::Connection pressEsc;
    TMemoryLogAppender errors;
    errors.WithErrorLevel();
    TLog::Global().AddAppender(&errors);
    TMessageRecorder messages(TMsgAnswer::Yes);
    bool shown = false;
    {
      const auto editor = drive::OnModal<TFieldEditForm>([&](TFieldEditForm &form) {
        shown = true;
        auto *memo = drive::Find<QPlainTextEdit>(&form, "DBMemo");
        memo->selectAll();
        QTest::keyClicks(memo, "note");
        locker.Exec("BEGIN");
        locker.Exec(QString("SELECT 1 FROM %1 WHERE id = 2 FOR UPDATE").arg(table));
        if (c.stop)
          pressEsc = QObject::connect(&TPgActivity::Instance(), &TPgActivity::BusyChanged,
                                      Form.get(), [&](bool busy) {
                                        if (!busy)
                                          return;
                                        for (int i = 0; i < 1000; ++i) {
                                          if (admin
                                                  .Value(QString("SELECT count(*) FROM pg_locks "
                                                                 "WHERE pid = %1 AND NOT granted")
                                                             .arg(PQbackendPID(pg.Handle())))
                                                  .toInt() > 0)
                                            break;
                                          QThread::msleep(10);
                                        }
                                        QTest::keyClick(Form.get(), Qt::Key_Escape);
                                      });
        else
          pg.Exec("SET statement_timeout = 300");
        form.reject();
      });
      ClickCellButton(1, 1);
      ASSERT_TRUE(drive::WaitFor([&] { return shown && Grid()->isEnabled(); }));
    }
    QObject::disconnect(pressEsc);
    TLog::Global().RemoveAppender(&errors);
    pg.Exec("RESET statement_timeout");
    locker.Exec("ROLLBACK");

    const QString said = messages.Texts().join('\n') + errors.GetText() + Memo();
    EXPECT_EQ(admin.Value(stored), "small");
    if (c.stop) {
      // The editor's own question only: no box about the Stop.
      EXPECT_EQ(messages.Texts(), QStringList{"Save Changes?"}) << said.toStdString();
      EXPECT_EQ(errors.GetText(), QString());
    } else {
      EXPECT_TRUE(said.contains("statement timeout")) << said.toStdString();
    }
    if (Form->DataSet().State() == TPgDataSet::dsBrowse) {
      EXPECT_EQ(Cell(1, 1), "small");
    } else {
      EXPECT_EQ(Cell(1, 1), "note");
      drive::Click(Nav("nbCancel"));
    }
  }
}
