// The batch-file dialog driven like a user: the names proposed for a saved
// task, the files and notes OK leaves, the checks that keep it open, and the
// task scheduler started with the script as one argument.

#include "ui/FakeTaskScheduler.h"

#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/PostgresDBLogonOption.h"
#include "platform/ini/IniFile.h"
#include "tasks/BatchFileCreator.h"
#include "tasks/PGQuenby.h"
#include "ui/frame/TextViewerForm.h"
#include "ui/taskdialogs/SimpleBatchFileCreateDlg.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/MessageService.h"

#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "support/WidgetDriver.h"
#include "ui/GuiFixture.h"
#include "ui/ScopedEnv.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>

using namespace testenv;

namespace {

class BatchFileDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The app is built from an argument list holding one executable path; the tests below read its
    // source logon, dialog registration and batch-file creator.
    App = TQuenby::Create<TPGQuenby>(QStringList{"/opt/pgq/PGQuenby"});
    // The source logon must be the Postgres kind. ASSERT_NE ends SetUp there if it is not, so the
    // field writes below never go through a null pointer.
    Logon = dynamic_cast<TPostgresDBLogonOption *>(App->GetSourceLogonOption());
    ASSERT_NE(Logon, nullptr);
    Logon->Server = "db.example";
    Logon->Port = "5432";
    Logon->Username = "loader";
    Logon->Password = "secret";
    Logon->Database = "sales";
    // Saving the password is the starting state here; the tests about unsaved passwords clear it
    // before they press OK.
    Logon->SavePassword = true;
    // The dialog is registered before any ShowDialog call. TearDown unregisters it before the app
    // is reset, the reverse of this order.
    RegisterBatchFileDialog();
    // The folder name has a blank, so every path that reaches the script must survive quoting. The
    // proposed names swap only the extension: nightly.elt gives nightly.log and nightly.sh in the
    // same folder.
    Task = Dir.File("my jobs/nightly.elt");
    // mkpath comes before WriteAll because the task's parent folder must exist first.
    QDir().mkpath(Dir.File("my jobs"));
    // This CRLF body is what the task holds before any OK. Later checks show it is left byte for
    // byte when a check refuses, and kept as the Export section once the logon is added.
    WriteAll(Task, "[Export]\r\nTable=docs\r\n");
  }
  void TearDown() override {
    UnregisterBatchFileDialog();
    App.reset();
  }
  // Returns the text of the named file-name edit inside the dialog; the child is expected to exist
  // under that object name.
  static QString EditText(const QObject *dialog, const QString &name) {
    return drive::Find<TFileNameEdit>(dialog, name)->Text();
  }
  // The one message shown once the user confirms the dialog with OK and
  // closes the script's view; empty when there was none or more than one.
  QString MessageAfterOk() {
    // The recorder and both modal handlers must exist before ShowDialogForSession, since the
    // dialog and then the viewer run modally inside that call. The handlers only press OK and
    // accept the view.
    TMessageRecorder messages;
    const auto viewer =
        drive::OnModal<TTextViewerForm>([](TTextViewerForm &form) { form.accept(); });
    const auto dialog = drive::OnModal<TSimpleBatchFileCreateDlg>(
        [](TSimpleBatchFileCreateDlg &d) { drive::Click(&d, "BtnOK"); });
    App->BatchFileCreator()->ShowDialogForSession(Task);
    // The EXPECT records a wrong count, and the ternary keeps LastText from being read when there
    // is no message or more than one.
    EXPECT_EQ(messages.Texts().size(), 1);
    return messages.Texts().size() == 1 ? messages.LastText() : QString();
  }

  TempDir Dir;
  std::unique_ptr<TPGQuenby> App;
  // Points into the option object owned by App, so it is valid only while App lives; TearDown
  // resets App last.
  TPostgresDBLogonOption *Logon = nullptr;
  QString Task;
};

} // namespace

TEST_F(BatchFileDialogTest, OKAfterASaveWritesLogonAndScriptAndShowsThem) {
  TMessageRecorder messages;
  QString viewerCaption, viewerText;
  const auto viewer = drive::OnModal<TTextViewerForm>([&](TTextViewerForm &form) {
    viewerCaption = form.windowTitle();
    viewerText = drive::Find<QPlainTextEdit>(&form, "memLog")->toPlainText();
    form.accept();
  });
  // The handler checks the names proposed from the task path before pressing OK: the label, the
  // task itself, and the log and script beside it.
  const auto dialog = drive::OnModal<TSimpleBatchFileCreateDlg>([&](TSimpleBatchFileCreateDlg &d) {
    EXPECT_EQ(drive::Find<QLabel>(&d, "lblSessionFile")->text(), "Task File");
    EXPECT_EQ(EditText(&d, "edtSessionFile"), Task);
    EXPECT_EQ(EditText(&d, "edtLogFile"), Dir.File("my jobs/nightly.log"));
    EXPECT_EQ(EditText(&d, "edtBatchFile"), Dir.File("my jobs/nightly.sh"));
    drive::Click(&d, "BtnOK");
  });
  // Returns only after the dialog and the viewer have both been handled, so the counts and
  // captured texts below are final.
  App->BatchFileCreator()->ShowDialogForSession(Task);

  ASSERT_EQ(dialog.Count(), 1);
  const QString batch = Dir.File("my jobs/nightly.sh");
  // One box holds two paragraphs split by a blank line: the created script's path, then the task
  // path with the note on who may read it.
  EXPECT_EQ(messages.Texts(), QStringList{"File " + batch + " Created.\n\nThe task file " + Task +
                                          " now holds the logon; it is readable by you only."});
  ASSERT_EQ(viewer.Count(), 1);
  EXPECT_EQ(viewerCaption, batch);
  // The script is small, so the viewer shows all of it with the script's path as caption.
  EXPECT_EQ(viewerText, QString::fromUtf8(ReadAll(batch)));
  // The task path sits in single quotes as one word, so the blank in the folder name does not
  // split it for the shell.
  EXPECT_TRUE(viewerText.contains("'task=" + Task + "'")) << viewerText.toStdString();
  // Masking with the group and other read/write bits must leave no bit set, so only the owner may
  // read or write the file that now holds the logon.
  EXPECT_EQ(QFile(Task).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ReadOther | QFileDevice::WriteOther),
            QFileDevice::Permissions())
      << "the task file holds the logon";
  // After OK the task has a SourceDB section with the username and a TargetDB section equal to it.
  // The Export section written in SetUp stays.
  const TIniFile ini(Task);
  EXPECT_EQ(ini.ReadString("SourceDB", "Username"), "loader");
  EXPECT_EQ(ini.ReadSectionValues("SourceDB"), ini.ReadSectionValues("TargetDB"));
  EXPECT_EQ(ini.ReadString("Export", "Table"), "docs");
}

TEST_F(BatchFileDialogTest, AnUnsavedPasswordIsNamedInTheMessage) {
  // Clears SavePassword before OK, so the message must end on where the run finds the password,
  // and the task's Password key stays empty.
  Logon->SavePassword = false;
  const QString message = MessageAfterOk();
  EXPECT_TRUE(message.endsWith(
      "The password is not saved with the logon: the batch run takes it from your ~/.pgpass "
      "file or the PGPASSWORD environment variable."))
      << message.toStdString();
  EXPECT_EQ(TIniFile(Task).ReadString("SourceDB", "Password"), "");
}

// A logon through the SSH tunnel whose passwords were not saved: the message
// names what the run lacks, and no word of it says that ~/.pgpass or
// PGPASSWORD gives the SSH password.
TEST_F(BatchFileDialogTest, ForATunnelledLogonTheMessageSaysWhatTheRunNeeds) {
  // Turns on the SSH tunnel with neither the database nor the SSH password saved. The SSH password
  // is filled in but must not reach the task file.
  Logon->SavePassword = false;
  Logon->UseSSH = true;
  Logon->SSHOption.SSHHost = "bastion.example";
  Logon->SSHOption.SSHPort = 22;
  Logon->SSHOption.SSHUserName = "tunnel";
  Logon->SSHOption.SSHPassword = "ssh-secret";
  Logon->SSHOption.SSHSavePassword = false;
  const QString message = MessageAfterOk();
  // Splitting at blank lines gives four paragraphs. The third is about the missing SSH password;
  // the fourth shows a host:port:database:user line with a <password> placeholder built from the
  // logon above.
  const QStringList parts = message.split("\n\n");
  ASSERT_EQ(parts.size(), 4) << message.toStdString();
  EXPECT_TRUE(parts[2].startsWith("The SSH password is not saved with the logon, and the batch "
                                  "run cannot open the SSH tunnel without it"))
      << parts[2].toStdString();
  EXPECT_TRUE(parts[3].contains("db.example:5432:sales:loader:<password>"))
      << parts[3].toStdString();
  // The plain note from the unsaved-password case must not appear, since it would name a source
  // the SSH password cannot come from.
  EXPECT_FALSE(message.contains("takes it from your ~/.pgpass file"));
  const TIniFile ini(Task);
  // The tunnel flag is stored as "1" while the SSH password key stays empty.
  EXPECT_EQ(ini.ReadString("SourceDB", "UseSSH"), "1");
  EXPECT_EQ(ini.ReadString("SourceDB", "SSHPassword"), "");
}

TEST_F(BatchFileDialogTest, FromTheMenuNamesComeFromTheChoosersAndChecksKeepItOpen) {
  TMessageRecorder messages;
  // Answers are handed out in the order the browse buttons are pressed: the task, then the log,
  // then the script.
  TFileDialogRecorder chooser;
  chooser.Answer(Task);
  chooser.Answer(Dir.File("logs/run.log"));
  chooser.Answer(Dir.File("run it.sh"));
  const auto viewer = drive::OnModal<TTextViewerForm>([](TTextViewerForm &form) { form.accept(); });
  const auto dialog = drive::OnModal<TSimpleBatchFileCreateDlg>([&](TSimpleBatchFileCreateDlg &d) {
    // Opened from the menu with no session, the task name starts empty.
    EXPECT_EQ(EditText(&d, "edtSessionFile"), "");
    EXPECT_TRUE(
        drive::Find<QLineEdit>(drive::Find<TFileNameEdit>(&d, "edtLogFile"), "Edit")->isReadOnly())
        << "names come only through the browse button";
    drive::Click(drive::Find<TFileNameEdit>(&d, "edtSessionFile"), "BrowseButton");
    // The first OK comes with only the task chosen. It must show the log-name message, keep the
    // dialog open and leave the task file as SetUp wrote it.
    drive::Click(&d, "BtnOK");
    EXPECT_EQ(messages.Texts(), QStringList{"Please enter log file name."});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(ReadAll(Task), "[Export]\r\nTable=docs\r\n") << "nothing written";

    // With the log and script chosen, the second OK passes the checks and the viewer opens.
    drive::Click(drive::Find<TFileNameEdit>(&d, "edtLogFile"), "BrowseButton");
    drive::Click(drive::Find<TFileNameEdit>(&d, "edtBatchFile"), "BrowseButton");
    drive::Click(&d, "BtnOK");
  });
  App->BatchFileCreator()->ShowDialog();

  ASSERT_EQ(dialog.Count(), 1);
  // Three requests, one per browse click and in the same order; their filters and the "sh" default
  // extension are checked by index.
  ASSERT_EQ(chooser.Requests().size(), 3);
  EXPECT_EQ(chooser.Requests()[0].Kind, TFileDialogKind::Open)
      << "an existing task is picked, never replaced";
  EXPECT_EQ(chooser.Requests()[0].Filter, "Task Files (*.elt;*.ilt)|*.elt;*.ilt");
  EXPECT_EQ(chooser.Requests()[1].Filter, "Log Files (*.log)|*.log");
  EXPECT_EQ(chooser.Requests()[2].Filter, "Shell Script File (*.sh)|*.sh");
  EXPECT_EQ(chooser.Requests()[2].DefaultExt, "sh");
  EXPECT_EQ(viewer.Count(), 1);
  // The chosen script is executable and names the chosen log in single quotes, though that log
  // lies in another folder.
  EXPECT_TRUE(QFileInfo(Dir.File("run it.sh")).isExecutable());
  EXPECT_TRUE(QString::fromUtf8(ReadAll(Dir.File("run it.sh")))
                  .contains("'logfile=" + Dir.File("logs/run.log") + "'"));
}

TEST_F(BatchFileDialogTest, AMissingTaskFileIsRefusedBeforeAnythingIsWritten) {
  TMessageRecorder messages;
  const QString gone = Dir.File("gone.elt");
  // OK on a task that does not exist keeps the dialog open; Cancel then closes it so
  // ShowDialogForSession returns.
  const auto dialog = drive::OnModal<TSimpleBatchFileCreateDlg>([&](TSimpleBatchFileCreateDlg &d) {
    drive::Click(&d, "BtnOK");
    EXPECT_TRUE(d.isVisible());
    drive::Click(&d, "BtnCancel");
  });
  App->BatchFileCreator()->ShowDialogForSession(gone);
  EXPECT_EQ(messages.Texts(), QStringList{"The task file \"" + gone +
                                          "\" does not exist. Please save the task first."});
  // Neither the task nor a script beside it was created by the refused OK.
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_FALSE(QFileInfo::exists(Dir.File("gone.sh")));
}

TEST_F(BatchFileDialogTest, ScheduleTaskHandsTheScriptOverAsOneArgument) {
  // Runs once with the scheduler exiting 0 and once with 3; each pass gets its own bin folder and
  // recorder.
  for (const int status : {0, 3}) {
    TempDir bin;
    FakeTaskScheduler scheduler(bin.Path(), status);
    TMessageRecorder messages;
    // The dialog is built directly, without the batch-file creator, so options, parameter name and
    // session file are all set before Execute.
    TSimpleBatchFileCreateDlg dialog;
    dialog.SetBatchOptions(std::make_unique<TBatchOptions>());
    dialog.SetParamName("Task");
    dialog.SetSessionFile(Task);
    const auto when = drive::OnModal<TSimpleBatchFileCreateDlg>(
        [](TSimpleBatchFileCreateDlg &d) { drive::Click(&d, "BtnScheduleTask"); });
    // Execute reports true only when the fake scheduler exited 0; with 3 it reports false.
    EXPECT_EQ(dialog.Execute(), status == 0) << "confirmed only when the scheduler succeeded";
    const QString batch = Dir.File("my jobs/nightly.sh");
    // The record has one line naming the script path, blank included, as the application argument,
    // so the path reached the scheduler as one argument.
    EXPECT_EQ(ReadAll(scheduler.Record), ("application=" + batch + "\n").toUtf8());
    // Neither exit status shows a message box; on failure the streamed text names the message that
    // did appear.
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.LastText().toStdString();
  }
}

// Both buttons write the logon and the script; only OK says so in a box, as
// "Create && Schedule Task" goes on to the scheduler.
TEST_F(BatchFileDialogTest, OnlyThePlainCreateTellsThatTheFileWasCreated) {
  // Each case names the button to press and the boxes expected: one for OK, none for Schedule.
  const QString batch = Dir.File("my jobs/nightly.sh");
  const struct {
    const char *button;
    QStringList messages;
  } cases[] = {
      {"BtnOK",
       {"File " + batch + " Created.\n\nThe task file " + Task +
        " now holds the logon; it is readable by you only."}},
      {"BtnScheduleTask", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.button);
    // Each case rewrites the task and removes the script, so the checks below see only files
    // written by this press.
    WriteAll(Task, "[Export]\r\nTable=docs\r\n");
    QFile::remove(batch);
    TempDir bin;
    // A scheduler that exits 0, so the Schedule case completes without a message.
    FakeTaskScheduler scheduler(bin.Path(), 0);
    TMessageRecorder messages;
    const auto viewer =
        drive::OnModal<TTextViewerForm>([](TTextViewerForm &form) { form.accept(); });
    const auto dialog = drive::OnModal<TSimpleBatchFileCreateDlg>(
        [&](TSimpleBatchFileCreateDlg &d) { drive::Click(&d, c.button); });
    App->BatchFileCreator()->ShowDialogForSession(Task);
    ASSERT_EQ(dialog.Count(), 1);
    EXPECT_EQ(messages.Texts(), c.messages);
    // Both buttons leave an executable script and a task holding the logon.
    EXPECT_TRUE(QFileInfo(batch).isExecutable());
    EXPECT_EQ(TIniFile(Task).ReadString("SourceDB", "Username"), "loader");
  }
}

TEST_F(BatchFileDialogTest, WithoutATaskSchedulerAPlainMessageSaysSoAndTheScriptStays) {
  TempDir empty;
  // Lets the run find no task scheduler, using an empty folder.
  NoTaskScheduler none(empty.Path());
  TMessageRecorder messages;
  TSimpleBatchFileCreateDlg dialog;
  dialog.SetBatchOptions(std::make_unique<TBatchOptions>());
  dialog.SetSessionFile(Task);
  const auto when = drive::OnModal<TSimpleBatchFileCreateDlg>(
      [](TSimpleBatchFileCreateDlg &d) { drive::Click(&d, "BtnScheduleTask"); });
  // Without a scheduler, Execute reports false.
  EXPECT_FALSE(dialog.Execute());
  const QString batch = Dir.File("my jobs/nightly.sh");
  // The script is still written and executable.
  EXPECT_TRUE(QFileInfo(batch).isExecutable());
  // Only one message is shown; it names the missing program and points to the script that stays.
  EXPECT_EQ(
      messages.Texts(),
      (QStringList{"The task scheduler program \"TaskScheduler\" was not found, so the task "
                   "was not scheduled. The batch file " +
                   batch + " was created: schedule it with cron or your desktop's scheduler."}));
}

// Only the extension of the last path part changes. "/x.elt.d/a.elt" keeps its folder's ".elt.d";
// "noext" gains ".log"; "a.b.elt" drops only ".elt"; an empty name stays empty.
TEST(ChangeFileExtTest, ReplacesOnlyTheExtensionOfTheName) {
  const struct {
    QString name, expected;
  } cases[] = {
      {"/jobs/a.elt", "/jobs/a.log"},
      {"/x.elt.d/a.elt", "/x.elt.d/a.log"},
      {"/x.d/noext", "/x.d/noext.log"},
      {"/x/a.b.elt", "/x/a.b.log"},
      {"", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ChangeFileExt(c.name, ".log"), c.expected) << c.name.toStdString();
}

TEST(TextViewerTest, CaptionTellsAWholeFileFromItsFirstLines) {
  TempDir dir;
  const QString small = dir.File("small.sh");
  WriteAll(small, "#!/bin/sh\ncd '/x/'\nexec './PGQuenby'\n");
  QByteArray many;
  for (int i = 1; i <= 1000; ++i)
    many += "line " + QByteArray::number(i) + "\n";
  const QString large = dir.File("large.txt");
  WriteAll(large, many);
  const struct {
    QString file;
    qint64 n;
    QString caption, text;
  } cases[] = {
      {small, 0, small, "#!/bin/sh\ncd '/x/'\nexec './PGQuenby'\n"},
      {small, 3, small, "#!/bin/sh\ncd '/x/'\nexec './PGQuenby'\n"},
      {large, 10, "The first 10 lines of " + large,
       "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline "
       "10\n\n\n...\n"},
  };
  for (const auto &c : cases) {
    QString caption, text;
    const auto viewer = drive::OnModal<TTextViewerForm>([&](TTextViewerForm &form) {
      caption = form.windowTitle();
      text = drive::Find<QPlainTextEdit>(&form, "memLog")->toPlainText();
      // The viewer's text area is read only.
      EXPECT_TRUE(drive::Find<QPlainTextEdit>(&form, "memLog")->isReadOnly());
      form.accept();
    });
    ShowTextFile(c.file, c.n);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(text, c.text);
  }
  // A file that does not exist throws EQuenbyError instead of opening a viewer.
  EXPECT_THROW(ShowTextFile(dir.File("missing.txt"), 0), EQuenbyError);
}

// Logged on through the logon dialog with no password typed, libpq taking it
// from PGPASSWORD, directly and through the SSH tunnel: OK on the batch-file
// dialog writes the script, and its note says where the run will look.
TEST(BatchFileAfterALogonWithoutAPassword, IsWrittenWithANoteOnWhereItsRunLooks) {
  // PGPASSWORD is set from the test server's own password, so a logon with no password typed can
  // still connect.
  const ScopedEnv password("PGPASSWORD", PgServer::FromEnv().password.toUtf8());
  TempDir dir;
  // Runs direct and then through the tunnel, each with its own task and script file.
  for (const bool tunnelled : {false, true}) {
    SCOPED_TRACE(tunnelled ? "through the tunnel" : "direct");
    const QString task = dir.File(tunnelled ? "tunnelled.elt" : "direct.elt");
    const QString script = dir.File(tunnelled ? "tunnelled.sh" : "direct.sh");
    WriteAll(task, "[Export]\r\nTable=docs\r\n");
    bool loggedOn = false;
    QStringList texts;
    guitest::RunGui([&](TPGQuenby &app) {
      TMessageRecorder messages(TMsgAnswer::Ok); // the tunnel's unknown host key
      const auto logon = drive::OnModal<TPostgresLogonForm>([&](TPostgresLogonForm &form) {
        guitest::FillServerPage(form, QStringLiteral(""));
        if (tunnelled)
          guitest::FillSshPage(form);
        drive::Click(&form, "btnConnect");
      });
      // If the logon fails the lambda returns early, and ASSERT_TRUE outside reports it.
      loggedOn = app.Logon();
      if (!loggedOn)
        return;
      // Messages shown during the logon, such as the host-key question, are counted here and
      // dropped, so only the batch dialog's messages are checked.
      const int before = messages.Texts().size();
      const auto viewer =
          drive::OnModal<TTextViewerForm>([](TTextViewerForm &form) { form.accept(); });
      const auto dialog = drive::OnModal<TSimpleBatchFileCreateDlg>(
          [](TSimpleBatchFileCreateDlg &d) { drive::Click(&d, "BtnOK"); });
      app.BatchFileCreator()->ShowDialogForSession(task);
      texts = messages.Texts().mid(before);
    });
    ASSERT_TRUE(loggedOn);
    // Exactly one message follows OK. It names the script and both places the run looks for the
    // password.
    ASSERT_EQ(texts.size(), 1) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.first().startsWith("File " + script + " Created."))
        << texts.first().toStdString();
    EXPECT_TRUE(texts.first().contains("PGPASSWORD")) << texts.first().toStdString();
    EXPECT_TRUE(texts.first().contains("~/.pgpass")) << texts.first().toStdString();
    EXPECT_TRUE(QFileInfo(script).isExecutable());
    const TIniFile ini(task);
    EXPECT_EQ(ini.ReadString("SourceDB", "Password"), "");
    // The task keeps the password empty and records whether the tunnel was used as "1" or "0".
    EXPECT_EQ(ini.ReadString("SourceDB", "UseSSH"), tunnelled ? "1" : "0");
  }
}
