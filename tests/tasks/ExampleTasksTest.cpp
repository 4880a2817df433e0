// The sample task files of docs/examples, run as they are shipped against the
// sandbox's demo tables: the export writes every value to its file, byte for
// byte, and the import loads those files back.

#include "CmdLineFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace testenv;
using namespace cmdline;

namespace {

// Copies the shipped sample task files into a temporary folder and runs them with RunProgram
// against the demo schema. SetUp rebuilds that schema by running the sandbox data script, and
// TearDown drops it. The export's files are compared by name and SHA-256 with the non-NULL rows of
// demo.documents, and demo.imported is then compared with the same rows. SourceDir is the folder
// above this test's source folder, holding scripts and docs/examples.
const QString SourceDir = QStringLiteral(QT_TESTCASE_SOURCEDIR "/..");

class ExampleTasksTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Dropped first, so the script always starts without a demo schema, whatever an earlier failed
    // run left behind.
    Admin.Exec("DROP SCHEMA IF EXISTS demo CASCADE");
    QProcess fill;
    fill.start("bash", {SourceDir + "/scripts/sandbox-data.sh"});
    // A script that runs past 60 s or exits nonzero fails SetUp, and gtest then does not run the
    // test body.
    ASSERT_TRUE(fill.waitForFinished(60000));
    ASSERT_EQ(fill.exitCode(), 0) << fill.readAllStandardError().toStdString();
  }
  void TearDown() override { Admin.Exec("DROP SCHEMA IF EXISTS demo CASCADE"); }

  void CopyExample(const QString &name) {
    ASSERT_TRUE(QFile::copy(SourceDir + "/docs/examples/" + name, Dir.File(name)));
  }

  PgAdmin Admin;
  TempDir Dir;
};

} // namespace

TEST_F(ExampleTasksTest, ExportThenImportTheDemoDocuments) {
  CopyExample("export-documents.elt");
  CopyExample("import-documents.ilt");
  ASSERT_TRUE(QDir(Dir.Path()).mkdir("documents")) << "as the sample's comment says";
  const RunResult exported = RunProgram(DbArgs() << "task=export-documents.elt"
                                                 << "logfile=export.log",
                                        Dir.Path());
  ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
  EXPECT_TRUE(exported.err.isEmpty()) << exported.err.toStdString();

  QStringList expected;
  // Rows with NULL content are left out, so they must produce no file. Each other row is expected
  // as a file named name.ext.
  for (const QByteArray &row :
       Admin.Column("SELECT name || '.' || ext || '=' || encode(sha256(content), 'hex') FROM "
                    "demo.documents WHERE content IS NOT NULL ORDER BY 1"))
    expected << QString::fromUtf8(row);
  QStringList files;
  const QDir folder(Dir.File("documents"));
  for (const QString &name : folder.entryList(QDir::Files, QDir::Name))
    files << name + "=" + Sha256Hex(ReadAll(folder.filePath(name)));
  files.sort();
  EXPECT_EQ(files, expected);

  const RunResult imported = RunProgram(DbArgs() << "task=import-documents.ilt"
                                                 << "logfile=import.log",
                                        Dir.Path());
  ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
  EXPECT_TRUE(imported.err.isEmpty()) << imported.err.toStdString();
  EXPECT_EQ(Admin.Column("SELECT name || '=' || encode(sha256(content), 'hex') FROM demo.imported "
                         "ORDER BY 1"),
            Admin.Column("SELECT name || '=' || encode(sha256(content), 'hex') FROM "
                         "demo.documents WHERE content IS NOT NULL ORDER BY 1"));
  // Every imported row must have taken an extension from its file name.
  EXPECT_EQ(Admin.Value("SELECT count(*) FROM demo.imported WHERE ext IS NULL OR ext = ''"), "0");
  EXPECT_TRUE(ReadAll(Dir.File("import.log")).contains("8 records"))
      << ReadAll(Dir.File("import.log")).toStdString();
}
