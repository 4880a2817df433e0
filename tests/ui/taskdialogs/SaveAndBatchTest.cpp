// The road a user takes to a nightly run: an export task saved with "Save &&
// Make Batch File", the batch-file dialog that follows with every name filled
// in, and the script run with sh, which exports the same files and logs them.

#include "support/WidgetDriver.h"
#include "ui/DialogFixture.h"

#include "db/DBLogonOption.h"
#include "ui/ScopedEnv.h"
#include "ui/frame/TextViewerForm.h"
#include "ui/taskdialogs/LobExportForm.h"
#include "ui/taskdialogs/SimpleBatchFileCreateDlg.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/MessageService.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>

using namespace testenv;
using namespace dialogs;

namespace {

// Each test gets a docs table with three rows of bytes, so a run of the export task has exactly
// three large objects to write and to count in its log.
class SaveAndBatchTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Registered after the base SetUp and removed in TearDown before the base TearDown, so the
    // batch-file dialog's registration stays inside the base fixture's lifetime.
    RegisterBatchFileDialog();
    Exec(QString("CREATE TABLE %1 (id bigint, name varchar(20), data bytea)")
             .arg(Qualified("docs")));
    for (int i = 1; i <= 3; ++i)
      Admin().InsertBytes(Qualified("docs"), "data", i, RandomBytes(300 * i, i));
  }
  void TearDown() override {
    UnregisterBatchFileDialog();
    DialogTest::TearDown();
  }
  // Holds both the export folder and the job folder, so one temporary tree is removed after the
  // test.
  TempDir Dir;
};

} // namespace

TEST_F(SaveAndBatchTest, SaveAndMakeBatchFileGivesAScriptThatRunsTheTask) {
  // Both folder names hold a space and the job folder an apostrophe, so the generated script works
  // only if it quotes every path it writes.
  const QString out = Dir.File("out files");
  const QString jobs = Dir.File("night's jobs");
  QDir().mkpath(out);
  QDir().mkpath(jobs);
  TLobExportForm form;
  form.InitForm();
  form.show();
  drive::Type(drive::Find<TFolderEdit>(&form, "deSaveTo")->Edit(), out);

  TMessageRecorder messages;
  // The handlers are set before btnSave is clicked because every dialog opens modally inside that
  // one click; each handler closes its own dialog so the click can return.
  const auto viewer = drive::OnModal<TTextViewerForm>([](TTextViewerForm &v) { v.accept(); });
  QStringList proposed;
  // Reads the three names the batch dialog proposes, then accepts them unchanged.
  const auto batch = drive::OnModal<TSimpleBatchFileCreateDlg>([&](TSimpleBatchFileCreateDlg &d) {
    for (const char *name : {"edtSessionFile", "edtLogFile", "edtBatchFile"})
      proposed << drive::Find<TFileNameEdit>(&d, name)->Text();
    drive::Click(&d, "BtnOK");
  });
  // BtnBatch, not a plain save, is what leads from the save dialog on to the batch-file dialog.
  const auto save = drive::OnModal<TSessionSaveDlg>([&](TSessionSaveDlg &dialog) {
    drive::Type(dialog.SessionFileEdit()->Edit(), jobs + "/nightly");
    drive::Click(&dialog, "BtnBatch");
  });
  drive::Click(&form, "btnSave");

  ASSERT_EQ(save.Count(), 1);
  ASSERT_EQ(batch.Count(), 1);
  // From the one base name jobs/nightly the three proposals share the stem and differ only in
  // extension: .elt for the task, .log for the run's log and .sh for the script.
  EXPECT_EQ(proposed,
            (QStringList{jobs + "/nightly.elt", jobs + "/nightly.log", jobs + "/nightly.sh"}));
  ASSERT_EQ(messages.Texts().size(), 1);
  EXPECT_TRUE(messages.LastText().startsWith("File " + jobs + "/nightly.sh Created."));
  // The fixture's logon stores no password, so the script's message has to say where its run will
  // get one.
  EXPECT_TRUE(messages.LastText().contains("PGPASSWORD"))
      << "the logon of this test keeps no password";
  EXPECT_EQ(viewer.Count(), 1);

  // The script starts the program it was made by; here that is the test
  // program, so the built program takes its place in a copy.
  QString script = QString::fromUtf8(ReadAll(jobs + "/nightly.sh"));
  const QString program = qEnvironmentVariable("PGQ_PROGRAM");
  // The regex finds the script's cd into a folder followed by exec of a ./ program and points both
  // at PGQ_PROGRAM; for example, a program at /b/bin/pgq gives cd '/b/bin/' || exit 1 and exec
  // './pgq', and the rest of the script stays as generated.
  script.replace(QRegularExpression("cd '[^\\n]*' \\|\\| exit 1\\nexec '\\./[^']*'"),
                 "cd '" + QFileInfo(program).absolutePath() + "/' || exit 1\nexec './" +
                     QFileInfo(program).fileName() + "'");
  WriteAll(jobs + "/nightly.sh", script.toUtf8());
  QProcess sh;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without DISPLAY and QT_QPA_PLATFORM the run cannot use the display the test itself runs on,
  // and PGPASSWORD supplies the password that the script's logon lacks.
  env.remove("DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  env.insert("PGPASSWORD", PgServer::FromEnv().password);
  sh.setProcessEnvironment(env);
  // The working directory is neither the job folder nor the export folder, so the script has to
  // reach its files through the paths written into it.
  sh.setWorkingDirectory(Dir.Path());
  sh.start("sh", {jobs + "/nightly.sh"});
  ASSERT_TRUE(sh.waitForFinished(120000));
  EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
  // One file per row of docs, and the log must report the same count of three records.
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);
  EXPECT_TRUE(QString::fromUtf8(ReadAll(jobs + "/nightly.log")).contains("3 records"))
      << ReadAll(jobs + "/nightly.log").toStdString();

  // The answer No to any question on closing lets the form close without another save dialog.
  TMessageRecorder closing(TMsgAnswer::No);
  form.close();
}

// Logged on with no password at all, libpq taking it from PGPASSWORD: "Save
// && Make Batch File" still ends in a script, whose message names where its
// run will find the password.
TEST_F(SaveAndBatchTest, ALogonWithoutAPasswordStillEndsInAScript) {
  // This logon is built from parameters that carry no password, so libpq can only get it from
  // PGPASSWORD, which ScopedEnv sets for this test alone.
  const PgServer server = PgServer::FromEnv();
  const ScopedEnv password("PGPASSWORD", server.password.toUtf8());
  TNameValueList params;
  params.SetValue("server", server.host);
  params.SetValue("port", QString::number(server.port));
  params.SetValue("username", server.user);
  params.SetValue("database", server.database);
  TDBLogon *logon = App->DBObjectFactory()->GetDBLogon();
  // The fixture's logon is dropped first so that LogonFromParams builds a new one; the assertion
  // below checks that the logon option then keeps an empty password.
  logon->Logoff();
  ASSERT_TRUE(logon->LogonFromParams(params));
  ASSERT_EQ(App->GetSourceLogonOption()->Password, "");
  const QString jobs = Dir.File("jobs");
  QDir().mkpath(jobs);
  TLobExportForm form;
  form.InitForm();
  form.show();
  drive::Type(drive::Find<TFolderEdit>(&form, "deSaveTo")->Edit(), Dir.Path());

  TMessageRecorder messages;
  const auto viewer = drive::OnModal<TTextViewerForm>([](TTextViewerForm &v) { v.accept(); });
  const auto batch = drive::OnModal<TSimpleBatchFileCreateDlg>(
      [](TSimpleBatchFileCreateDlg &d) { drive::Click(&d, "BtnOK"); });
  const auto save = drive::OnModal<TSessionSaveDlg>([&](TSessionSaveDlg &dialog) {
    drive::Type(dialog.SessionFileEdit()->Edit(), jobs + "/nightly");
    drive::Click(&dialog, "BtnBatch");
  });
  drive::Click(&form, "btnSave");

  ASSERT_EQ(batch.Count(), 1);
  ASSERT_EQ(messages.Texts().size(), 1);
  const QString message = messages.LastText();
  EXPECT_TRUE(message.startsWith("File " + jobs + "/nightly.sh Created.")) << message.toStdString();
  // With no stored password, the message points the script's run at ~/.pgpass or PGPASSWORD.
  EXPECT_TRUE(message.contains("~/.pgpass file or the PGPASSWORD environment variable"))
      << message.toStdString();
  EXPECT_EQ(viewer.Count(), 1);
  // The script is written with the executable bit set, so it can be started directly as well as
  // through sh.
  EXPECT_TRUE(QFileInfo(jobs + "/nightly.sh").isExecutable());

  TMessageRecorder closing(TMsgAnswer::No);
  form.close();
}
