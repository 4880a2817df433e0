#pragma once
// What the dialog tests share: the program's own application object logged on
// to the test server with the suite's schema as the current one, the save
// question and save dialog registered as at start-up, and helpers that drive
// the dialogs' controls; and what the export and import dialog tests share
// over their dialog.

#include "app/Log.h"
#include "app/LogModules.h"
#include "app/MemoryLogAppender.h"
#include "db/DBConnection.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/NameValueList.h"
#include "platform/data/PgConnection.h"
#include "tasks/PGQuenby.h"
#include "tasks/SessionExecutor.h"
#include "tasks/SessionSaver.h"
#include "ui/taskdialogs/SessionSaveDlg.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/RadioGroup.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"
#include "ui/LogCapture.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace dialogs {

// Clicks a check box or radio button on its indicator, where a click always
// lands (a wide button's middle may lie beyond its text).
inline void ClickIndicator(QAbstractButton *button) {
  EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}
inline void ClickIndicator(const QObject *root, const QString &name) {
  ClickIndicator(drive::Find<QAbstractButton>(root, name));
}
inline void ClickRadioItem(TRadioGroup *group, int index) {
  QRadioButton *button = group->Button(index);
  ASSERT_NE(button, nullptr);
  ClickIndicator(button);
  EXPECT_EQ(group->ItemIndex(), index);
}

class DialogTest : public testenv::PgSchemaTest {
protected:
  void SetUp() override {
    App = TQuenby::Create<TPGQuenby>(QStringList{"/usr/bin/PGQuenby"});
    const testenv::PgServer s = testenv::PgServer::FromEnv();
    TNameValueList params;
    params.SetValue("server", s.host);
    params.SetValue("port", QString::number(s.port));
    params.SetValue("username", s.user);
    params.SetValue("password", s.password);
    params.SetValue("database", s.database);
    ASSERT_TRUE(App->DBObjectFactory()->GetDBLogon()->LogonFromParams(params));
    // Each test starts from an empty schema, the connection's current one.
    Exec("DROP SCHEMA IF EXISTS \"" + Schema() + "\" CASCADE");
    Exec("CREATE SCHEMA \"" + Schema() + "\"");
    Connection().Exec("set search_path to \"" + Schema() + "\"");
    RegisterSessionSaveDialogs();
    TSessionExecutor::Hooks().CheckAndReport = [this](const QString &text) { Reports << text; };
  }
  void TearDown() override {
    TSessionExecutor::Hooks() = TSessionExecutor::THooks();
    TSessionSaver::Hooks() = TSessionSaver::THooks();
    App.reset();
  }

  TPgConnection &Connection() { return App->DBObjectFactory()->GetConnection().Pg(); }
  // A table (id, data bytea) of 200 rows and the condition "slow_row(id)" of
  // the schema, which costs each row 50 ms: counting its rows takes 10 s.
  // The connection waits as a windowed run's does, letting events through.
  static constexpr qint64 SlowCountMs = 10000;
  void CreateSlowTable(const QString &name) {
    Exec(QString("CREATE TABLE %1 AS SELECT g AS id, convert_to(g::text, 'UTF8') AS data FROM "
                 "generate_series(1, 200) g")
             .arg(Qualified(name)));
    Exec(QString("CREATE FUNCTION %1(id int) RETURNS boolean LANGUAGE plpgsql VOLATILE AS $$ "
                 "BEGIN PERFORM pg_sleep(0.05); RETURN true; END $$")
             .arg(Qualified("slow_row")));
    Connection().SetResponsive(true);
  }
  void Exec(const QString &sql) { Admin().Exec(sql); }
  // "<schema>.<name>" for SQL of the tests.
  QString Qualified(const QString &name) { return "\"" + Schema() + "\"." + name; }
  QString ServerSha(const QString &sql) { return QString::fromLatin1(Admin().Value(sql)); }

  std::unique_ptr<TPGQuenby> App;
  QStringList Reports;
};

// The export or import dialog TForm, whose folder control is named
// FolderEdit, shown fresh and driven by its controls' names.
template <class TForm, const char *FolderEdit> class TaskFormTest : public DialogTest {
protected:
  // A check that refuses a run: after setUp, the message shown and the
  // control that gets the focus.
  struct TCheckCase {
    const char *name;
    std::function<void(TForm &)> setUp;
    QString message;
    QString focus;
  };

  std::unique_ptr<TForm> NewForm() {
    auto form = std::make_unique<TForm>();
    form->InitForm();
    form->show();
    return form;
  }
  static QComboBox *Box(const TForm &form, const QString &name) {
    return drive::Find<QComboBox>(&form, name);
  }
  static TRadioGroup *Group(const TForm &form, const QString &name) {
    return drive::Find<TRadioGroup>(&form, name);
  }
  static void ClickItem(const TForm &form, const QString &group, int index) {
    ClickRadioItem(Group(form, group), index);
  }
  static void SetFolder(const TForm &form, const QString &folder) {
    drive::Type(drive::Find<TFolderEdit>(&form, FolderEdit)->Edit(), folder);
  }
  // Every record then lets events through, as a long run does once a second.
  static void PumpEveryRecord(TForm &form) {
    auto tick = std::make_shared<double>(0);
    form.Executor().Converter().Status().SetClock([tick] { return *tick += 2000; });
  }
  // Each case on a fresh dialog.
  void ExpectEachCheckFails(const std::vector<TCheckCase> &cases) {
    for (const TCheckCase &c : cases) {
      SCOPED_TRACE(c.name);
      const auto form = NewForm();
      c.setUp(*form);
      TMessageRecorder messages;
      EXPECT_FALSE(form->ValidateOptions());
      EXPECT_EQ(messages.Texts(), QStringList{c.message});
      ASSERT_NE(form->focusWidget(), nullptr);
      EXPECT_EQ(form->focusWidget()->objectName(), c.focus);
    }
  }
};

} // namespace dialogs
