#pragma once
// What the tests of the create-table dialog share: a factory of the program's
// own kind on the test server with the tree's schema chosen, the message
// boxes answered, the tables read back from the catalogs, and the script
// editors typed into like a user.

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "ui/toolkit/MessageService.h"

#include "support/Catalog.h"
#include "support/DbTestConnection.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"

#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

class CreateTableDlgTest : public testenv::PgSchemaTest {
protected:
  void SetUp() override {
    ConnectToTestServer(factory.GetConnection());
    // The schema the tree has chosen.
    factory.GetDictionary()->SetCurrentSchemaName(Schema());
  }

  testenv::TableCatalog Table(const QString &name) {
    return testenv::TableCatalog(Admin(), Schema(), name);
  }
  QString Qualified(const QString &table) { return QString("\"%1\".\"%2\"").arg(Schema(), table); }

  static inline const QString CrLf = "\r\n";

  static QsciScintilla *Editor(const QWidget &window, const QString &name) {
    return drive::Find<QsciScintilla>(&window, name);
  }

  // Replaces the editor's text by typing it.
  static void TypeScript(QsciScintilla *editor, const QString &text) {
    editor->setFocus();
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, text);
  }

  TDBObjectFactory factory{"PostgreSQL"};
  TMessageRecorder messages;
};
