#pragma once
// What the tests of the query window share: one program logged on to the test
// server for the whole suite, a fresh window for each test, and the window's
// memo, grid, navigator buttons and status-bar count.

#include "app/LogModules.h"
#include "db/DBObjectFactory.h"
#include "tasks/PGQuenby.h"
#include "ui/sql/SqlForm.h"

#include "support/DbTestConnection.h"
#include "support/GridDriver.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

class SqlFormTest : public testenv::PgSchemaTest {
public:
  static void SetUpTestSuite() {
    PgSchemaTest::SetUpTestSuite();
    Logging = std::make_unique<TLogModulesScope>();
    App = TQuenby::Create<TPGQuenby>(QStringList{QStringLiteral("/opt/PGQuenby")});
    ConnectToTestServer(App->DBObjectFactory()->GetConnection());
  }
  static void TearDownTestSuite() {
    App.reset();
    Logging.reset();
    PgSchemaTest::TearDownTestSuite();
  }

protected:
  void SetUp() override {
    Form = std::make_unique<TSqlForm>();
    Form->resize(900, 600);
    Form->show();
  }
  void TearDown() override { Form.reset(); }

  QString Table(const QString &name) const {
    return Schema() + QLatin1Char('.') + QLatin1Char('"') + QString(name).replace("\"", "\"\"") +
           QLatin1Char('"');
  }
  void Run(const QString &sql) {
    Form->SetSqlText(sql);
    drive::Click(Form.get(), "tbRun");
  }
  QString Memo() const { return drive::Find<QPlainTextEdit>(Form.get(), "memInfo")->toPlainText(); }
  QTableView *Grid() const { return drive::Find<QTableView>(Form.get(), "grdData"); }
  QToolButton *Nav(const char *name) const { return drive::Find<QToolButton>(Form.get(), name); }
  qint64 Records() const {
    const auto match = RecordsText.match(Form->StatusSimpleText());
    EXPECT_TRUE(match.hasMatch()) << Form->StatusSimpleText().toStdString();
    return match.captured(1).toLongLong();
  }
  // Opens a cell's editor as a double click does; null when none opened.
  QLineEdit *OpenCellEditor(int row, int column) {
    return drive::OpenCellEditor(Grid(), row, column);
  }
  // Types text into a cell as a user does: open its editor, replace, Enter.
  void TypeInCell(int row, int column, const QString &text) {
    drive::TypeInCell(Grid(), row, column, text);
  }
  // Clicks the button a blob cell carries at its right end, as a mouse does.
  void ClickCellButton(int row, int column) const {
    QTableView *grid = Grid();
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    const QPoint at(cell.right() - 3, cell.center().y());
    QTest::mouseMove(grid->viewport(), at);
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  QString Cell(int row, int column) const {
    return Grid()->model()->index(row, column).data().toString();
  }

  static inline const QRegularExpression RecordsText{
      QStringLiteral("\\A(\\d+) records, \\d+\\.\\d{3} seconds\\.\\z")};
  static inline const QRegularExpression SecondsText{
      QStringLiteral("\\A[0-9.e+-]+ seconds\\. \\z")};
  static inline std::unique_ptr<TLogModulesScope> Logging;
  static inline std::unique_ptr<TPGQuenby> App;
  std::unique_ptr<TSqlForm> Form;
};
