// Batch files: the shell script's exact text, the checks before anything is
// written, the logon sections and file modes, and the script run with sh from
// awkward folders against the test server, where a name that looks like a
// command must stay a name.

#include "CmdLineFixture.h"

#include "platform/ini/IniFile.h"
#include "tasks/BatchFileCreator.h"
#include "tasks/LogonBatchOptions.h"
#include "tasks/PGQuenby.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

using namespace testenv;
using namespace cmdline;

namespace {

// Keeps only the nine owner, group and other bits, dropping Qt's separate flags for the current
// user, so a comparison checks the file mode alone.
QFileDevice::Permissions Mode(const QString &file) {
  return QFile(file).permissions() &
         (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}
const QFileDevice::Permissions Mode0700 =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions Mode0600 = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Fills the logon with the test server's values from the environment; savePassword decides whether
// the password is written with the logon.
void FillTestLogon(TPostgresDBLogonOption &option, bool savePassword) {
  const PgServer s = PgServer::FromEnv();
  option.Server = s.host;
  option.Port = QString::number(s.port);
  option.Username = s.user;
  option.Password = s.password;
  option.Database = s.database;
  option.SavePassword = savePassword;
}

} // namespace

// Each script enters the program's folder and execs it by its bare name, every value one
// single-quoted word: a single quote inside becomes '\'' (close, escaped quote, reopen), so $HOME,
// backticks, ';' and double quotes reach the program as text, as the second case shows.
TEST(BatchFileTextTest, EveryValueIsOneSingleQuotedWord) {
  const struct {
    QString program, task, log, expected;
  } cases[] = {
      {"/opt/pgq/PGQuenby", "/jobs/a.elt", "/jobs/a.log",
       "#!/bin/sh\n"
       "cd '/opt/pgq/' || exit 1\n"
       "exec './PGQuenby' 'task=/jobs/a.elt' 'logfile=/jobs/a.log'\n"},
      {"/opt/my pgq/PGQuenby", "/my jobs/it's \"a\".elt", "/l/$HOME `id`; x.log",
       "#!/bin/sh\n"
       "cd '/opt/my pgq/' || exit 1\n"
       "exec './PGQuenby' 'task=/my jobs/it'\\''s \"a\".elt' 'logfile=/l/$HOME `id`; x.log'\n"},
  };
  for (const auto &c : cases) {
    TBatchOptions options;
    options.ParamName = "task";
    options.SessionFile = c.task;
    options.LogFile = c.log;
    EXPECT_EQ(options.BatchText(c.program), c.expected);
  }
}

// ParamName is left unset here, so the argument is named session; section 2 is the exec line,
// whose relative names are joined to the current folder.
TEST(BatchFileTextTest, RelativeNamesAreWrittenAbsoluteSinceTheScriptChangesFolder) {
  TBatchOptions options;
  options.SessionFile = "a.elt";
  options.LogFile = "logs/a.log";
  const QString here = QDir::currentPath();
  EXPECT_EQ(options.BatchText("/opt/pgq/PGQuenby").section('\n', 2, 2),
            "exec './PGQuenby' 'session=" + here + "/a.elt' 'logfile=" + here + "/logs/a.log'");
}

// Checks run in the order task, log, batch, then the task file's existence, which a folder fails
// as well; each case leaves only the first failure to show. The closing case shows a log name of
// one blank is accepted.
TEST(BatchOptionsTest, ChecksStopAtTheFirstFailure) {
  TempDir dir;
  const QString task = dir.File("a.elt");
  WriteAll(task, "[Export]\r\n");
  const struct {
    QString task, log, batch, message;
  } cases[] = {
      {"", "", "", "Please enter sessoin file name."},
      {task, "", "", "Please enter log file name."},
      {task, " ", "", "Please enter batch file name."},
      {dir.File("gone.elt"), "x.log", "x.sh",
       "The task file \"" + dir.File("gone.elt") +
           "\" does not exist. Please save the task first."},
      {dir.Path(), "x.log", "x.sh",
       "The task file \"" + dir.Path() + "\" does not exist. Please save the task first."},
  };
  for (const auto &c : cases) {
    TBatchOptions options;
    options.SessionFile = c.task;
    options.LogFile = c.log;
    options.BatchFile = c.batch;
    EXPECT_FALSE(options.Validate()) << c.message.toStdString();
    EXPECT_EQ(options.ErrorMessage, c.message);
  }
  TBatchOptions options;
  options.SessionFile = task;
  options.LogFile = " ";
  options.BatchFile = dir.File("a.sh");
  EXPECT_TRUE(options.Validate()) << "blanks count as a name";
}

// The old file is longer, has CR LF endings and mode 0644: the new content must equal BatchText
// exactly (old tail gone, no CR) and the mode become 0700. A batch file in a missing folder
// throws.
TEST(BatchOptionsTest, GenerateReplacesTheFileOwnerOnlyAndExecutable) {
  TempDir dir;
  const QString batch = dir.File("a.sh");
  WriteAll(batch, "old text that is longer than the new one, surely, by far\r\n\r\n\r\n\r\n\r\n");
  QFile(batch).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
  TBatchOptions options;
  options.SessionFile = dir.File("a.elt");
  options.LogFile = dir.File("a.log");
  options.BatchFile = batch;
  options.ProgramFile = "/opt/pgq/PGQuenby";
  options.Generate();
  EXPECT_EQ(QString::fromUtf8(ReadAll(batch)), options.BatchText("/opt/pgq/PGQuenby"));
  EXPECT_FALSE(ReadAll(batch).contains('\r'));
  EXPECT_EQ(Mode(batch), Mode0700);

  options.BatchFile = dir.File("no such folder/a.sh");
  EXPECT_THROW(options.Generate(), EQuenbyError);
}

// The task starts at mode 0644 with an Export section and an old SourceDB server; after Generate
// the Export key is kept, both logon sections match, the server is replaced, the password is
// stored but not as typed, and the mode becomes 0600.
TEST(LogonBatchOptionsTest, WritesBothLogonSectionsOwnerOnlyAndKeepsTheTask) {
  TempDir dir;
  const QString task = dir.File("a.elt");
  WriteAll(task, "[Export]\r\nTable=docs\r\n[SourceDB]\r\nServer=old\r\n");
  QFile(task).setPermissions(Mode0600 | QFileDevice::ReadGroup | QFileDevice::ReadOther);
  TPostgresDBLogonOption logon;
  FillTestLogon(logon, true);
  TLogonBatchOptions options;
  options.SourceOption = &logon;
  options.TargetOption = &logon;
  options.SessionFile = task;
  options.LogFile = dir.File("a.log");
  options.BatchFile = dir.File("a.sh");
  ASSERT_TRUE(options.Validate()) << options.ErrorMessage.toStdString();
  options.Generate();

  EXPECT_EQ(Mode(task), Mode0600) << "the task file now holds a password";
  EXPECT_EQ(Mode(dir.File("a.sh")), Mode0700);
  const TIniFile ini(task);
  EXPECT_EQ(ini.ReadString("Export", "Table"), "docs");
  QStringList source = ini.ReadSectionValues("SourceDB");
  QStringList target = ini.ReadSectionValues("TargetDB");
  // Sorting makes the comparison independent of the order of the keys.
  source.sort();
  target.sort();
  EXPECT_EQ(source, target);
  EXPECT_EQ(ini.ReadString("SourceDB", "Server"), logon.Server);
  EXPECT_NE(ini.ReadString("SourceDB", "Password"), "") << "kept, enciphered";
  EXPECT_NE(ini.ReadString("SourceDB", "Password"), logon.Password);
  EXPECT_EQ(options.Notes(), QStringList{"The task file " + task +
                                         " now holds the logon; it is readable by you only."});
}

// Only the source logon is set and its password is not saved: the second note says where the run
// finds the password.
TEST(LogonBatchOptionsTest, NotesWhereTheRunFindsAPasswordThatIsNotSaved) {
  TempDir dir;
  TPostgresDBLogonOption logon;
  FillTestLogon(logon, false);
  TLogonBatchOptions options;
  options.SourceOption = &logon;
  options.SessionFile = dir.File("a.elt");
  const QStringList notes = options.Notes();
  ASSERT_EQ(notes.size(), 2);
  EXPECT_EQ(notes[1], "The password is not saved with the logon: the batch run takes it from "
                      "your ~/.pgpass file or the PGPASSWORD environment variable.");
}

// A logon through the SSH tunnel needs the SSH password, which the batch run
// takes from the task file only, and a database password, which it takes
// from PGPASSWORD or the password file's line for the logon's own server and
// port: the notes say what is missing for the task they are written for.
TEST(LogonBatchOptionsTest, NotesForATunnelledLogonSayWhatItsRunNeeds) {
  // The note sent when the SSH password is not saved, expected before the database note when both
  // are missing.
  const QString sshMissing =
      "The SSH password is not saved with the logon, and the batch run cannot open the SSH "
      "tunnel without it: the run takes the SSH password only from the task file (not from "
      "~/.pgpass, PGPASSWORD or an argument). Log on again with \"Save Password\" ticked on the "
      "SSH page, then make the batch file again.";
  const QString dbMissing =
      "The database password is not saved with the logon: the batch run takes it from the "
      "PGPASSWORD environment variable, or from the line db.example:5433:sales:loader:<password> "
      "of your ~/.pgpass file (or of the file PGPASSFILE names), for the server and port of the "
      "logon, not the tunnel's.";
  // The four combinations of the two flags; each missing password adds its note after the common
  // first note, with nothing added when both are saved.
  const struct {
    bool savePassword, saveSSHPassword;
    QStringList notes;
  } cases[] = {
      {true, true, {}},
      {true, false, {sshMissing}},
      {false, true, {dbMissing}},
      {false, false, {sshMissing, dbMissing}},
  };
  TempDir dir;
  for (const auto &c : cases) {
    // Labels any failure with the two flags, printed as digits such as 10.
    SCOPED_TRACE(testing::Message() << c.savePassword << c.saveSSHPassword);
    TPostgresDBLogonOption logon;
    logon.Server = "db.example";
    logon.Port = "5433";
    logon.Database = "sales";
    logon.Username = "loader";
    logon.Password = "secret";
    logon.SavePassword = c.savePassword;
    logon.UseSSH = true;
    logon.SSHOption.SSHHost = "bastion.example";
    logon.SSHOption.SSHPort = 22;
    logon.SSHOption.SSHUserName = "tunnel";
    logon.SSHOption.SSHPassword = "ssh-secret";
    logon.SSHOption.SSHSavePassword = c.saveSSHPassword;
    TLogonBatchOptions options;
    options.SourceOption = &logon;
    options.TargetOption = &logon;
    options.SessionFile = dir.File("a.elt");
    EXPECT_EQ(options.Notes(), QStringList{"The task file " + options.SessionFile +
                                           " now holds the logon; it is readable by you only."} +
                                   c.notes);
  }
}

// The log name is empty, yet the failure names the missing Username: the logon is checked before
// the batch file's fields. Then a missing task fails, and no task, batch file or change to the
// existing task is written.
TEST(LogonBatchOptionsTest, AnIncompleteLogonOrMissingTaskWritesNothing) {
  TempDir dir;
  const QString task = dir.File("a.elt");
  WriteAll(task, "[Export]\r\n");
  TPostgresDBLogonOption logon;
  FillTestLogon(logon, true);
  logon.Username.clear();
  TLogonBatchOptions options;
  options.SourceOption = &logon;
  options.TargetOption = &logon;
  options.SessionFile = task;
  options.LogFile = "";
  options.BatchFile = dir.File("a.sh");
  EXPECT_FALSE(options.Validate());
  EXPECT_EQ(options.ErrorMessage, "Please enter Username.") << "the logon's own check comes first";

  logon.Username = "someone";
  options.LogFile = dir.File("a.log");
  options.SessionFile = dir.File("missing.elt");
  EXPECT_FALSE(options.Validate());
  EXPECT_FALSE(QFileInfo::exists(dir.File("missing.elt")))
      << "no task made of logon sections alone";
  EXPECT_FALSE(QFileInfo::exists(dir.File("a.sh")));
  EXPECT_EQ(ReadAll(task), "[Export]\r\n");
}

namespace {

// Stands in for the batch dialog: records what the creator hands it and what Execute is called
// with, showing no window.
class BatchRecorderDialog : public IBatchFileCreateDlg {
public:
  struct Seen {
    std::unique_ptr<TBatchOptions> Options;
    QString ParamName, SessionFile;
    int Executed = 0;
  };
  explicit BatchRecorderDialog(Seen &seen) : FSeen(seen) {}
  void SetBatchOptions(std::unique_ptr<TBatchOptions> options) override {
    FSeen.Options = std::move(options);
  }
  void SetParamName(const QString &name) override { FSeen.ParamName = name; }
  void SetSessionFile(const QString &fileName) override { FSeen.SessionFile = fileName; }
  // The count goes up before the comparison, so the first call yields 1 and returns true.
  bool Execute() override { return ++FSeen.Executed > 0; }

private:
  Seen &FSeen;
};

} // namespace

TEST(BatchFileCreatorTest, GivesTheRegisteredDialogTheApplicationsLogon) {
  // The application is made from the program's path alone; with no dialog factory registered,
  // ShowDialog throws.
  auto app = TQuenby::Create<TPGQuenby>(QStringList{"/opt/pgq/PGQuenby"});
  TLogonBatchFileCreator *creator = app->BatchFileCreator();
  ASSERT_NE(creator, nullptr);
  EXPECT_EQ(creator->ParamName, "task");
  EXPECT_THROW(creator->ShowDialog(), EQuenbyError) << "no windows, no dialog";

  BatchRecorderDialog::Seen seen;
  TLogonBatchFileCreator::RegisterDialog(
      [&seen] { return std::make_unique<BatchRecorderDialog>(seen); });
  creator->ShowDialogForSession("/jobs/a.elt");
  // The factory is cleared again so that later tests find none.
  TLogonBatchFileCreator::RegisterDialog(nullptr);

  EXPECT_EQ(seen.Executed, 1);
  EXPECT_EQ(seen.ParamName, "task");
  EXPECT_EQ(seen.SessionFile, "/jobs/a.elt");
  auto *options = dynamic_cast<TLogonBatchOptions *>(seen.Options.get());
  ASSERT_NE(options, nullptr);
  // Both source and target are expected to be the application's source logon, which is not null.
  EXPECT_EQ(options->SourceOption, app->GetSourceLogonOption());
  EXPECT_EQ(options->TargetOption, app->GetSourceLogonOption());
  EXPECT_NE(options->SourceOption, nullptr);
}

namespace {

// An export task in a folder whose path holds a blank and both quotes, its
// batch file made as the dialog makes it, run with sh from yet another such
// folder.
class BatchRunTest : public PgSchemaTest {
protected:
  // The task folder holds a blank, double quotes and a single quote, and Elsewhere is where sh
  // runs; the table is emptied and refilled so each test exports exactly two rows.
  void SetUp() override {
    Folder = Dir.File("my \"batch\" job's");
    Out = Folder + "/out files";
    Elsewhere = Dir.File("else where's");
    ASSERT_TRUE(QDir().mkpath(Out));
    ASSERT_TRUE(QDir().mkpath(Elsewhere));
    Admin().Exec(QString("CREATE TABLE IF NOT EXISTS %1.docs (id int, name text, data bytea)")
                     .arg(Schema()));
    Admin().Exec(QString("TRUNCATE %1.docs").arg(Schema()));
    Admin().Exec(
        QString("INSERT INTO %1.docs VALUES (1, 'one', 'x'), (2, 'two', 'yy')").arg(Schema()));
  }
  // Saves an export task of the docs table into Out with extension bin, then makes the batch file
  // as the dialog would, with the program from PGQ_PROGRAM.
  QString MakeBatch(const QString &taskName, bool savePassword) {
    TPostgresDBLogonOption logon;
    FillTestLogon(logon, savePassword);
    const QString task = Folder + "/" + taskName;
    TLobExportSession session;
    session.Schema = Schema();
    session.Table = "docs";
    session.LobField = "data";
    session.NameField = "name";
    session.ExtType = TExtType::Custom;
    session.Ext = "bin";
    session.UnloadFolder = Out;
    session.SaveToFile(task);
    TLogonBatchOptions options;
    options.ParamName = "task";
    options.SourceOption = &logon;
    options.TargetOption = &logon;
    options.SessionFile = task;
    // completeBaseName drops only the last suffix: "nightly.elt" gives nightly.log and nightly.sh,
    // and a task name full of shell signs keeps them in its log and script names.
    options.LogFile = Folder + "/" + QFileInfo(taskName).completeBaseName() + ".log";
    options.BatchFile = Folder + "/" + QFileInfo(taskName).completeBaseName() + ".sh";
    options.ProgramFile = qEnvironmentVariable("PGQ_PROGRAM");
    EXPECT_TRUE(options.Validate()) << options.ErrorMessage.toStdString();
    options.Generate();
    return options.BatchFile;
  }
  int RunSh(const QString &batch, const QProcessEnvironment &env) {
    QProcess sh;
    sh.setWorkingDirectory(Elsewhere);
    sh.setProcessEnvironment(env);
    // sh runs the script from Elsewhere, so the export only works if the script's own cd reaches
    // the program; anything written to standard error fails the test.
    sh.start("sh", {batch});
    EXPECT_TRUE(sh.waitForFinished(120000));
    EXPECT_EQ(sh.readAllStandardError(), "");
    return sh.exitCode();
  }
  // Without display variables the program must run with no window system, and without PGPASSWORD
  // the password comes only from the task unless a test adds it.
  static QProcessEnvironment NoDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.remove("PGPASSWORD");
    return env;
  }
  QStringList Exported() const { return QDir(Out).entryList(QDir::Files, QDir::Name); }
  // Every file below the test's folder.
  QStringList AllFiles() const {
    QStringList files;
    // Hidden files are included so that a dot file made by a command would be found too.
    QDirIterator it(Dir.Path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
      files << QDir(Dir.Path()).relativeFilePath(it.next());
    files.sort();
    return files;
  }

  TempDir Dir;
  QString Folder, Out, Elsewhere;
};

} // namespace

TEST_F(BatchRunTest, TheScriptExportsAndLogsFromAnyFolder) {
  const QString batch = MakeBatch("nightly.elt", true);
  EXPECT_EQ(RunSh(batch, NoDisplay()), 0);
  // One file per row, named by the name column with the bin extension.
  EXPECT_EQ(Exported(), (QStringList{"one.bin", "two.bin"}));
  // The log names the task in quotes, then the record count with an elapsed time of hours,
  // minutes, seconds and milliseconds.
  ExpectEntries(RunLog(Folder + "/nightly.log"),
                {"\\[info\\]\t" + Quoted(Folder + "/nightly.elt"),
                 "2 records    Elapsed: \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"});
}

TEST_F(BatchRunTest, ACommandInATaskNameStaysPartOfTheName) {
  const QString batch = MakeBatch("a$(touch x)`touch y`;touch z.elt", true);
  EXPECT_EQ(RunSh(batch, NoDisplay()), 0);
  EXPECT_EQ(Exported(), (QStringList{"one.bin", "two.bin"}));
  // A file named x, y or z anywhere below the folder means part of the task name ran as a command.
  for (const QString &name : AllFiles()) {
    const QString file = QFileInfo(name).fileName();
    EXPECT_TRUE(file != "x" && file != "y" && file != "z")
        << "a command ran: " << name.toStdString();
  }
  ExpectEntries(RunLog(Folder + "/a$(touch x)`touch y`;touch z.log"),
                {"\\[info\\]\t" + Quoted(Folder + "/a$(touch x)`touch y`;touch z.elt"),
                 "2 records    Elapsed: \\d\\d:\\d\\d:\\d\\d\\.\\d{3}"});
}

TEST_F(BatchRunTest, APasswordThatIsNotSavedComesFromPGPASSWORD) {
  const QString batch = MakeBatch("nopass.elt", false);
  // An unsaved password leaves the task's Password empty, so the run succeeds only with PGPASSWORD
  // put back in its environment.
  EXPECT_EQ(TIniFile(Folder + "/nopass.elt").ReadString("SourceDB", "Password"), "");
  QProcessEnvironment env = NoDisplay();
  env.insert("PGPASSWORD", PgServer::FromEnv().password);
  EXPECT_EQ(RunSh(batch, env), 0);
  EXPECT_EQ(Exported(), (QStringList{"one.bin", "two.bin"}));
}
