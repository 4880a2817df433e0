#pragma once
// What the tests of the main window's query tabs share: the tab host, a new
// query window, its memo and grid, and the server's view of the program's
// one session.

#include "ui/frame/MainForm.h"

#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "platform/data/PgConnection.h"
#include "ui/sql/SqlForm.h"

#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <stdexcept>

class QueryWindowTest : public testenv::PgSchemaTest {
protected:
  static QTabWidget *Tabs(const TMainForm &form) {
    return drive::Find<QTabWidget>(&form, "pgcChild");
  }
  static TSqlForm *ActiveSqlForm(const TMainForm &form) {
    QWidget *sheet = Tabs(form)->currentWidget();
    return sheet ? sheet->findChild<TSqlForm *>() : nullptr;
  }
  // A new query window holding sql, not run yet.
  static TSqlForm *NewQuery(TMainForm &form, const QString &sql = QString()) {
    drive::Click(&form, "tbNewSql");
    TSqlForm *query = ActiveSqlForm(form);
    if (!query)
      throw std::runtime_error("no query window opened");
    query->SetSqlText(sql);
    return query;
  }
  static QString Memo(TSqlForm *query) {
    return drive::Find<QPlainTextEdit>(query, "memInfo")->toPlainText();
  }
  static QTableView *Grid(TSqlForm *query) { return drive::Find<QTableView>(query, "grdData"); }
  // The server's process of the program's one session.
  static int SharedBackend(TMainForm &form) {
    return form.DBObjectFactory()
        ->GetConnection()
        .Pg()
        .FirstValue("select pg_backend_pid()")
        .value_or("0")
        .toInt();
  }
  static QString Table(const QString &name) { return Schema() + ".\"" + name + "\""; }
};
