// Saving and loading tasks from the dialogs: the save-task dialog's completion
// of the name, the question as a dialog closes, and a task file opened in the
// dialog of its kind.

#include "ui/DialogFixture.h"

#include "app/Settings.h"
#include "conversion/sessions/LobExportSession.h"
#include "conversion/sessions/LobImportSession.h"
#include "platform/ini/IniFile.h"
#include "ui/taskdialogs/LobExportForm.h"
#include "ui/taskdialogs/LobImportForm.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/MessageService.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace testenv;
using namespace dialogs;
using drive::Find;

namespace {

// Each test gets a docs table in the test schema and a temporary Out folder to use as the export
// target.
class TaskSaveTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    Exec(QString("CREATE TABLE %1 (id bigint, name varchar(20), data bytea)")
             .arg(Qualified("docs")));
  }
  std::unique_ptr<TLobExportForm> NewExportForm() {
    auto form = std::make_unique<TLobExportForm>();
    form->InitForm();
    form->show();
    // With an export folder typed in, the form holds a task worth saving; the returned pointer
    // owns the form.
    drive::Type(Find<TFolderEdit>(form.get(), "deSaveTo")->Edit(), Out.Path());
    return form;
  }
  // The name the save dialog is given by the user; then OK.
  static void SaveAs(TSessionSaveDlg &dialog, const QString &name) {
    drive::Type(dialog.SessionFileEdit()->Edit(), name);
    drive::Click(&dialog, "BtnSave");
  }
  // Saves the form's task through its Save button under the name; false when
  // no save dialog was shown.
  static bool SavedThroughDialog(QWidget *form, const QString &name) {
    bool shown = false;
    // The handler has to be in place before the click, because the save dialog opens modally
    // inside it; shown stays false if the click saves without showing the dialog.
    const auto save = drive::OnModal<TSessionSaveDlg>([&](TSessionSaveDlg &dialog) {
      shown = true;
      SaveAs(dialog, name);
    });
    drive::Click(form, "btnSave");
    return shown;
  }
  TempDir Out;
};

// Completes name as the save dialog does for a task of extension ext.
QString Completed(const QString &name, const QString &ext) {
  // The dialog is never shown: it is given the extension first and then the text, so validation
  // completes the name; it returns a null QString when validation refuses the name.
  TSessionSaveDlg dialog;
  dialog.SessionFileEdit()->SetDefaultExt(ext);
  dialog.SessionFileEdit()->SetText(name);
  if (!dialog.ValidateSessionFile())
    return QString();
  return dialog.SessionFileEdit()->Text();
}

} // namespace

TEST_F(TaskSaveTest, SaveDialogCompletesTheNameWithTheKindsExtension) {
  // The config folder is removed first, so any files the cases below make in it are new; its path
  // is read again after the removal.
  QDir(GetAppConfigFolder()).removeRecursively();
  const QString config = GetAppConfigFolder();
  // A bare name goes into the config folder with spaces turned to underscores ("my task" becomes
  // my_task.elt); a full path keeps its spaces; the kind's extension is added unless the name
  // already ends with it, so c.ilt saved as elt becomes c.ilt.elt, and f. becomes f.ilt.
  const struct {
    QString name, ext, expected;
  } cases[] = {
      {"my task", "elt", config + "my_task.elt"},
      {"nightly", "ilt", config + "nightly.ilt"},
      {Out.File("nightly"), "elt", Out.File("nightly.elt")},
      {Out.File("b.elt"), "elt", Out.File("b.elt")},
      {Out.File("c.ilt"), "elt", Out.File("c.ilt.elt")},
      {Out.File("d.txt"), "elt", Out.File("d.txt.elt")},
      {Out.File("e.elt"), "ilt", Out.File("e.elt.ilt")},
      {Out.File("f."), "ilt", Out.File("f.ilt")},
      {Out.File("my jobs.elt"), "elt", Out.File("my jobs.elt")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(Completed(c.name, c.ext), c.expected);
    // Created empty, ready for the task.
    EXPECT_TRUE(QFileInfo(c.expected).isFile());
    EXPECT_EQ(QFileInfo(c.expected).size(), 0);
  }
}

TEST_F(TaskSaveTest, SaveDialogRefusesAnEmptyNameAndAFileItCannotCreate) {
  TMessageRecorder messages;
  // A name of spaces alone counts as empty and is refused with a message.
  EXPECT_EQ(Completed("  ", "elt"), QString());
  EXPECT_EQ(messages.LastText(), "Please choose/enter Sessoin file.");

  // Because plain is a file, no folder can exist at Out/plain, so plain/a.elt cannot be created.
  WriteAll(Out.File("plain"), "x");
  const QString impossible = Out.File("plain/a.elt");
  EXPECT_EQ(Completed(impossible, "elt"), QString());
  // The message quotes the path and puts the system's reason between the quoted path and the
  // closing advice.
  EXPECT_TRUE(
      messages.LastText().startsWith("Can not create Session file \"" + impossible + "\": "))
      << messages.LastText().toStdString();
  EXPECT_TRUE(messages.LastText().endsWith(", please select another file."));
}

TEST_F(TaskSaveTest, SavedTaskIsUnchangedUntilAnOptionChangesThenTheCloseAsks) {
  const auto form = NewExportForm();
  bool saveShown = false;
  const auto save = drive::OnModal<TSessionSaveDlg>([&](TSessionSaveDlg &dialog) {
    saveShown = true;
    EXPECT_EQ(dialog.windowTitle(), "Save Session");
    EXPECT_TRUE(dialog.DescriptionLabel()->text().startsWith("Save Session (From : "));
    EXPECT_TRUE(Find<QPushButton>(&dialog, "BtnBatch")->isVisible());
    SaveAs(dialog, "my task");
  });
  drive::Click(form.get(), "btnSave");
  ASSERT_TRUE(saveShown);
  const QString file = GetAppConfigFolder() + "my_task.elt";
  EXPECT_EQ(form->Session().FileName(), file);
  EXPECT_EQ(TIniFile(file).ReadString("Export", "UnloadFolder", ""), Out.Path());
  // Right after the save, the session holds the completed path, the ini file holds the export
  // folder, and the session counts as unchanged.
  EXPECT_FALSE(form->Session().IsChanged());

  // Changing the extension marks the session changed, so the close asks; the answer Yes leads back
  // to the save dialog, which already holds the task's file name.
  drive::Type(form.get(), "edtExt", "bin");
  TMessageRecorder messages(TMsgAnswer::Yes);
  bool againShown = false;
  const auto again = drive::OnModal<TSessionSaveDlg>([&](TSessionSaveDlg &dialog) {
    againShown = true;
    EXPECT_EQ(dialog.SessionFileEdit()->Text(), file);
    drive::Click(&dialog, "BtnSave");
  });
  form->close();
  // The question puts the task file's name after the prompt, separated by CRLF.
  EXPECT_EQ(messages.Texts(), QStringList{"Save changed session now?\r\n" + file});
  ASSERT_TRUE(againShown);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(TIniFile(file).ReadString("Export", "Ext", ""), "bin");
}

// A backup keeps a task file that was there before the save, exactly as it
// was; a task saved under a new name has none.
TEST_F(TaskSaveTest, ABackupIsKeptOnlyOfATaskFileThatExistedBefore) {
  const auto form = NewExportForm();
  const QString file = Out.File("nightly.elt");
  const auto save =
      drive::OnModal<TSessionSaveDlg>([&](TSessionSaveDlg &dialog) { SaveAs(dialog, file); });
  drive::Click(form.get(), "btnSave");
  ASSERT_EQ(form->Session().FileName(), file);
  // The first save under a new name leaves no .bak file.
  EXPECT_FALSE(QFileInfo::exists(file + ".bak"));
  const QByteArray first = ReadAll(file);
  EXPECT_TRUE(first.contains("UnloadFolder=")) << first.toStdString();

  drive::Type(form.get(), "edtExt", "bin");
  const auto again = drive::OnModal<TSessionSaveDlg>(
      [&](TSessionSaveDlg &dialog) { drive::Click(&dialog, "BtnSave"); });
  drive::Click(form.get(), "btnSave");
  // Saving again over the same file keeps its earlier contents byte for byte in the .bak file.
  EXPECT_EQ(ReadAll(file + ".bak"), first);
  EXPECT_TRUE(ReadAll(file).contains("Ext=bin\r\n"));

  // A file written by hand, saved over from the dialog.
  const QString theirs = Out.File("theirs.elt");
  // A file written by hand, with a comment line and a different table, is saved over; the .bak
  // keeps it whole, and the saved file still starts with the comment line.
  const QByteArray handWritten = "; kept by hand\r\n[Export]\r\nTable=other\r\n";
  WriteAll(theirs, handWritten);
  const auto third =
      drive::OnModal<TSessionSaveDlg>([&](TSessionSaveDlg &dialog) { SaveAs(dialog, theirs); });
  drive::Click(form.get(), "btnSave");
  EXPECT_EQ(ReadAll(theirs + ".bak"), handWritten);
  EXPECT_TRUE(ReadAll(theirs).startsWith("; kept by hand\r\n"));
  TMessageRecorder messages(TMsgAnswer::No);
  form->close();
}

TEST_F(TaskSaveTest, CloseAsksOnlyForATaskThatHoldsSomethingUnsaved) {
  {
    // Nothing has been chosen on this form, so it closes without asking anything.
    auto fresh = std::make_unique<TLobExportForm>();
    fresh->InitForm();
    fresh->show();
    fresh->close(); // nothing chosen: no question
    EXPECT_FALSE(fresh->isVisible());
  }
  const auto form = NewExportForm();
  TMessageRecorder messages(TMsgAnswer::No);
  form->close();
  // A task that was never saved has no file name, so the question names the table it exports from
  // and the folder it exports to.
  EXPECT_EQ(messages.Texts(),
            QStringList{"Save changed session now?\r\nFrom : docs\r\nTo : " + Out.Path()});
  EXPECT_FALSE(form->isVisible());
}

TEST_F(TaskSaveTest, CancelledSaveLeavesTheTaskUnsaved) {
  const auto form = NewExportForm();
  bool cancelShown = false;
  const auto save = drive::OnModal<TSessionSaveDlg>([&](TSessionSaveDlg &dialog) {
    cancelShown = true;
    drive::Type(dialog.SessionFileEdit()->Edit(), "never");
    drive::Click(&dialog, "BtnCancel");
  });
  drive::Click(form.get(), "btnSave");
  ASSERT_TRUE(cancelShown);
  EXPECT_TRUE(form->Session().FileName().isEmpty());
  // Cancel saves nothing, neither the session's file name nor a file in the config folder.
  EXPECT_FALSE(QFileInfo::exists(GetAppConfigFolder() + "never.elt"));
  TMessageRecorder messages(TMsgAnswer::No);
  form->close();
}

TEST_F(TaskSaveTest, FailureOfTheCloseQuestionIsReportedAndTheCloseGoesAhead) {
  const auto form = NewExportForm();
  const QString file = Out.File("task.elt");
  ASSERT_TRUE(SavedThroughDialog(form.get(), file));
  // The task file can no longer be read back.
  ASSERT_TRUE(QFile::remove(file));
  // A folder now stands where the task file was, so reading the task back fails during the close
  // question; the close still hides the form, and the failure is logged as an error.
  ASSERT_TRUE(QDir().mkpath(file));
  GlobalLogCapture log;
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(log.Text().contains("[error]")) << log.Text().toStdString();
}

TEST_F(TaskSaveTest, TaskSavedFromTheDialogRunsTheSameFromTheCommandLine) {
  // Three rows with different contents, so the files the dialog exports and the files the command
  // line exports can be compared one by one.
  for (int i = 1; i <= 3; ++i)
    Admin().InsertBytes(Qualified("docs"), "data", i, RandomBytes(500 * i, i));
  const auto form = NewExportForm();
  drive::Click(form.get(), "btnExport");
  QStringList fromDialog = QDir(Out.Path()).entryList(QDir::Files);
  QList<QByteArray> bytes;
  for (const QString &name : fromDialog)
    bytes << ReadAll(Out.File(name));
  ASSERT_EQ(fromDialog.size(), 3);

  // The task file goes in Out's parent folder, named after Out with "-task.elt", so it is never
  // counted among the exported files in Out.
  const QString file = Out.File("../" + QFileInfo(Out.Path()).fileName() + "-task.elt");
  ASSERT_TRUE(SavedThroughDialog(form.get(), file));
  // The dialog's files are removed, so every file found later must have been written by the
  // command-line run.
  for (const QString &name : fromDialog)
    QFile::remove(Out.File(name));

  const PgServer s = PgServer::FromEnv();
  // The dialog's connection names the schema through its search path; the
  // command line's finds the table through the task's schema.
  const RunResult run = RunProgram({"task=" + form->Session().FileName(), "server=" + s.host,
                                    "port=" + QString::number(s.port), "username=" + s.user,
                                    "password=" + s.password, "database=" + s.database});
  // The task file is removed once the run is over, since it lies outside Out and would not be
  // cleaned up with it.
  QFile::remove(form->Session().FileName());
  EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The same file names as the dialog wrote, and below, the same bytes in each file.
  EXPECT_EQ(QDir(Out.Path()).entryList(QDir::Files), fromDialog);
  for (int i = 0; i < fromDialog.size(); ++i)
    EXPECT_EQ(ReadAll(Out.File(fromDialog[i])), bytes[i]) << fromDialog[i].toStdString();
  TMessageRecorder messages(TMsgAnswer::No);
  form->close();
}
