// A table whose name holds quote characters ("victim", quotes included)
// beside the table victim: every statement built from the name reaches the
// table of that exact name and never the other one.

#include "conversion/export/LobExporter.h"
#include "conversion/import/LobImporter.h"
#include "conversion/sessions/LobExportSession.h"
#include "conversion/sessions/LobImportSession.h"
#include "db/DBObjectFactory.h"
#include "db/UniDBDictionary.h"
#include "platform/data/PgConnection.h"
#include "support/QtPrint.h"

#include "LobRunFixture.h"

using namespace testenv;
using lobtest::FilesBelow;

namespace {

// The two names differ only by the quotes inside the second, so as identifiers victim and
// """victim""" name two different tables.
const QString Plain = QStringLiteral("victim");
const QString LookAlike = QStringLiteral("\"victim\"");

class LookAlikeNamesTest : public PgSchemaTest {
protected:
  static void SetUpTestSuite() {
    PgSchemaTest::SetUpTestSuite();
    // Both tables start with the same two rows; only the extra row and the data rewritten below
    // tell them apart.
    for (const QString &name : {Plain, LookAlike}) {
      Admin().Exec("create table " + T(name) + " (id int primary key, name text, data bytea)");
      Admin().Exec("insert into " + T(name) +
                   " values (1, 'one', 'plain-1'), (2, 'two', 'plain-2')");
    }
    // This third row exists only in the plain table, so a count of 3 rather than 2 shows the plain
    // table was reached.
    Admin().Exec("insert into " + T(Plain) + " values (3, 'three', 'plain-3')");
    // Gives the look-alike rows look-1 and look-2, against plain-1 and plain-2 in the plain table.
    Admin().Exec("update " + T(LookAlike) + " set data = convert_to('look-' || id, 'UTF8')");
  }

  // The name as the server's own quote_ident writes it.
  static QString T(const QString &table) {
    // Example: quote_ident leaves victim unchanged and turns "victim" into """victim""", each
    // inner quote doubled; the schema is joined on as given.
    return Schema() + "." + QString::fromUtf8(Admin().Value("select quote_ident('" + table + "')"));
  }

  // Connection is what the exporter, importer and dictionary run on, while setup and checks go
  // through Admin().
  void SetUp() override { Connection = ConnectToTestServer(); }

  // Each row comes back as id=data in id order, for instance 1=look-1, with data read as UTF-8.
  QStringList Rows(const QString &table) {
    QStringList rows;
    for (const QByteArray &row : Admin().Column(
             "select id || '=' || convert_from(data, 'UTF8') from " + T(table) + " order by id"))
      rows << QString::fromUtf8(row);
    return rows;
  }

  std::unique_ptr<TDBConnection> Connection;
  TempDir Dir;
};

// Two files, with content starting with look-, show the look-alike table was read; the plain table
// has three rows of plain- data.
TEST_F(LookAlikeNamesTest, ExportReadsTheTableOfThatExactName) {
  TLobExportSession task;
  task.FromType = TFromType::Table;
  task.Schema = Schema();
  task.Table = LookAlike;
  task.LobField = "data";
  task.NameType = TNameType::ByField;
  task.NameField = "name";
  task.ExtType = TExtType::Custom;
  task.Ext = "bin";
  task.UnloadFolder = Dir.Path();
  TLobExporter exporter(Connection.get());
  exporter.ExportSession = &task;
  ASSERT_TRUE(exporter.Run());
  EXPECT_EQ(exporter.Status().Done, 2);
  EXPECT_EQ(FilesBelow(Dir.Path()), (QStringList{"one.bin", "two.bin"}));
  EXPECT_EQ(ReadAll(Dir.File("one.bin")), "look-1");
}

// Only one.txt is in the folder, so only the row named one changes.
TEST_F(LookAlikeNamesTest, UpdateImportWritesTheTableOfThatExactName) {
  WriteAll(Dir.File("one.txt"), "imported");
  TLobImportSession task;
  task.Schema = Schema();
  task.Table = LookAlike;
  task.LobField = "data";
  task.NameField = "name";
  task.ImportType = TImportType::Update;
  task.LoadFolder = Dir.Path();
  TLobImporter importer(Connection.get());
  importer.ImportSession = &task;
  ASSERT_TRUE(importer.Run());
  EXPECT_EQ(importer.Status().Done, 1);
  EXPECT_EQ(Rows(LookAlike), (QStringList{"1=imported", "2=look-2"}));
  EXPECT_EQ(Rows(Plain), (QStringList{"1=plain-1", "2=plain-2", "3=plain-3"}));
  // Puts the data back, because the tables are made once for the whole suite.
  Admin().Exec("update " + T(LookAlike) + " set data = convert_to('look-' || id, 'UTF8')");
}

TEST_F(LookAlikeNamesTest, CountAndDropReachOnlyTheirOwnTable) {
  const std::unique_ptr<TDBDictionary> dictionary =
      TDBObjectFactory::CreateDBDictionary(*Connection);
  // A dynamic_cast to a reference throws std::bad_cast if the dictionary is of another type.
  auto &counting = dynamic_cast<TUniDBDictionary &>(*dictionary);
  EXPECT_EQ(counting.GetRecordCount(dictionary->GetSelectAllSql(Schema(), LookAlike)), 2);
  EXPECT_EQ(counting.GetRecordCount(dictionary->GetSelectAllSql(Schema(), Plain)), 3);

  // A quoted name with no plain twin; after it is dropped, the plain victim table still holds all
  // three rows.
  Admin().Exec("create table " + T("\"keep\"") + " (id int)");
  Connection->Pg().Exec(dictionary->GetDropTableSql(Schema(), "\"keep\""));
  // to_regclass gives null when no relation has that name, and the server writes true as t.
  EXPECT_EQ(Admin().Value("select to_regclass('" + T("\"keep\"") + "') is null"), "t");
  EXPECT_EQ(Rows(Plain).size(), 3) << "the plain table is untouched";

  // The look-alike table is dropped by its quoted name, and the plain table keeps every row and
  // its data.
  Connection->Pg().Exec(dictionary->GetDropTableSql(Schema(), LookAlike));
  EXPECT_EQ(Admin().Value("select to_regclass('" + T(LookAlike) + "') is null"), "t");
  EXPECT_EQ(Rows(Plain), (QStringList{"1=plain-1", "2=plain-2", "3=plain-3"}));
}

} // namespace
