// The import dialog driven like a user against the test server: its defaults,
// the checks that refuse a run, an import by update with the stored bytes
// compared on the server, the load folder, and the task file in and out.

#include "ui/DialogFixture.h"

#include "conversion/import/LobImporter.h"
#include "conversion/sessions/LobImportSession.h"
#include "tasks/LobImportSessionExecutor.h"
#include "ui/taskdialogs/LobImportForm.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/MessageService.h"

#include "support/DbTestConnection.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTime>
#include <thread>

using namespace testenv;
using namespace dialogs;
using drive::Find;

namespace {

// Object name of the dialog's load folder edit, handed to the fixture template; the loaded-task
// check looks up the same name as a TFolderEdit.
constexpr char LoadFromEdit[] = "edtLoadFolder";

// Fixture for the import dialog: on top of the inherited helpers it adds a way to create the files
// table and a temporary folder, In, that the files are written to and loaded from.
class LobImportFormTest : public TaskFormTest<TLobImportForm, LoadFromEdit> {
protected:
  // files: key (the file name), data (bytea), note (text LOB), ext and folder.
  void CreateFiles(const QString &name = "files") {
    // Qualified places the table in the test schema. The key column takes 40 characters, which the
    // failed-run case exceeds with a 50-character file name.
    Exec(QString("CREATE TABLE %1 (key varchar(40), data bytea, note text, ext varchar(9), "
                 "folder varchar(200))")
             .arg(Qualified(name)));
  }
  // Temporary folder that holds the files to import, and also the saved task file in the
  // loaded-task case.
  TempDir In;
};

} // namespace

TEST_F(LobImportFormTest, FreshDialogShowsTheDefaults) {
  // Two tables, so that the table box showing a_files proves the first one by name is preselected,
  // not just the only one.
  CreateFiles("a_files");
  CreateFiles("b_files");
  const auto form = NewForm();
  EXPECT_EQ(form->windowTitle(), "Import Lob");
  EXPECT_EQ(Box(*form, "cbbSchema")->currentText(), Schema());
  EXPECT_EQ(Box(*form, "cbTable")->currentText(), "a_files");
  // The LOB box shows data, not note, though note can also be picked as the LOB field in the
  // validation cases.
  EXPECT_EQ(Box(*form, "cbLobField")->currentText(), "data");
  EXPECT_EQ(Box(*form, "cbNameField")->currentText(), "key");
  // An index of -1 means the extension and folder boxes start with nothing chosen, unlike the name
  // box.
  EXPECT_EQ(Box(*form, "cbbFileExtensionField")->currentIndex(), -1);
  EXPECT_EQ(Box(*form, "cbbFolderField")->currentIndex(), -1);
  EXPECT_EQ(Group(*form, "rgImportType")->ItemText(), "Insert");
  EXPECT_EQ(Group(*form, "rgExt")->ItemText(), "All");
  EXPECT_FALSE(Find<QLineEdit>(form.get(), "edtExt")->isEnabled());
  // The edit keeps its default text even while it is disabled under "All".
  EXPECT_EQ(Find<QLineEdit>(form.get(), "edtExt")->text(), "dat");
  EXPECT_FALSE(Find<QCheckBox>(form.get(), "chkMoreOptions")->isChecked());
  EXPECT_FALSE(Find<QWidget>(form.get(), "pnlMoreOptions")->isVisible());
  EXPECT_FALSE(Find<QPushButton>(form.get(), "btnStop")->isEnabled());

  // Item 1 of rgExt is the custom extension choice (TImportExtType::Custom maps to index 1 in the
  // loaded-task case), and choosing it enables the edit.
  ClickRadioItem(Group(*form, "rgExt"), 1);
  EXPECT_TRUE(Find<QLineEdit>(form.get(), "edtExt")->isEnabled());
  ClickIndicator(form.get(), "chkMoreOptions");
  EXPECT_TRUE(Find<QWidget>(form.get(), "pnlMoreOptions")->isVisible());
}

TEST_F(LobImportFormTest, ValidationShowsTheFirstFailureAndFocusesItsControl) {
  CreateFiles();
  // nolob has no column the LOB box can list. onlylob has only the column the LOB box takes, so
  // the name box is left empty.
  Exec(QString("CREATE TABLE %1 (key varchar(9))").arg(Qualified("nolob")));
  Exec(QString("CREATE TABLE %1 (data bytea)").arg(Qualified("onlylob")));
  const auto setFolder = [this](TLobImportForm &f) { SetFolder(f, In.Path()); };
  // Sets a folder first, so the folder checks pass and the extra-field checks are reached. With
  // only this done, both extra boxes stay unchosen and so equal, which the last case expects to be
  // refused.
  const auto more = [&](TLobImportForm &f) {
    setFolder(f);
    ClickIndicator(&f, "chkMoreOptions");
  };
  // Each entry gives a label, what to do to a fresh form, the message expected and the object name
  // of the control expected to get focus. The entries follow the order in which the checks run,
  // and "Edit" is the folder control's inner edit.
  ExpectEachCheckFails({
      {"no lob field", [](TLobImportForm &f) { drive::Pick(Box(f, "cbTable"), "nolob"); },
       "Please select a LOB field", "cbLobField"},
      {"no name field", [](TLobImportForm &f) { drive::Pick(Box(f, "cbTable"), "onlylob"); },
       "Please select a filename field", "cbNameField"},
      {"name is the lob",
       [](TLobImportForm &f) {
         // One column chosen for both roles, which a LOB-only table could not offer.
         drive::Pick(Box(f, "cbLobField"), "note");
         drive::Pick(Box(f, "cbNameField"), "note");
       },
       "The filename field cannot be same to the lob field", "cbNameField"},
      {"no extension",
       [](TLobImportForm &f) {
         // Custom extension with its text cleared, so the edit is enabled but empty.
         ClickRadioItem(Group(f, "rgExt"), 1);
         drive::Type(&f, "edtExt", "");
       },
       "Please input file extension", "edtExt"},
      {"no folder", [](TLobImportForm &) {}, "Please select a directory", "Edit"},
      {"missing folder", [&](TLobImportForm &f) { SetFolder(f, In.File("missing")); },
       "The \"Load From\" folder is not exists.", "Edit"},
      {"extension is the lob",
       [&](TLobImportForm &f) {
         // The extra-field checks need the hidden options panel shown and a folder set.
         more(f);
         drive::Pick(Box(f, "cbLobField"), "note");
         drive::Pick(Box(f, "cbbFileExtensionField"), "note");
       },
       "The file extension field cannot be same to the lob field", "cbbFileExtensionField"},
      {"extension is the name",
       [&](TLobImportForm &f) {
         more(f);
         drive::Pick(Box(f, "cbbFileExtensionField"), "key");
       },
       "The file extension field cannot be same to the filename field", "cbbFileExtensionField"},
      {"folder is the lob",
       [&](TLobImportForm &f) {
         more(f);
         drive::Pick(Box(f, "cbLobField"), "note");
         drive::Pick(Box(f, "cbbFolderField"), "note");
       },
       "The folder field cannot same to lob field", "cbbFolderField"},
      {"folder is the name",
       [&](TLobImportForm &f) {
         more(f);
         drive::Pick(Box(f, "cbbFolderField"), "key");
       },
       "The folder field cannot same to filename field", "cbbFolderField"},
      {"neither extra field", more, "The folder field cannot same to file extension field",
       "cbbFolderField"},
  });
}

TEST_F(LobImportFormTest, ImportByUpdateStoresEachFileInItsRow) {
  CreateFiles();
  // Rows a, b and c exist with NULL data, so an import by update has rows to fill; no c.bin is
  // written, so row c stays NULL.
  for (const char *key : {"a", "b", "c"})
    Exec(QString("INSERT INTO %1 (key) VALUES ('%2')").arg(Qualified("files"), key));
  // Two files of different sizes, each from its own seed, so the digests cannot match by chance.
  WriteAll(In.File("a.bin"), RandomBytes(3000, 1));
  WriteAll(In.File("b.bin"), RandomBytes(70000, 2));
  // Not a .bin file, so the custom extension filter leaves it out.
  WriteAll(In.File("skip.txt"), "not this one");
  const auto form = NewForm();
  // Spaces around the path: the session's LoadFolder is expected trimmed (checked below).
  SetFolder(*form, " " + In.Path() + "  ");
  ClickRadioItem(Group(*form, "rgExt"), 1);
  drive::Type(form.get(), "edtExt", "bin");
  // Item 1 of rgImportType is Update, the same index TImportType::Update maps to in the
  // loaded-task case.
  ClickRadioItem(Group(*form, "rgImportType"), 1);
  drive::Click(form.get(), "btnImport");

  // Compares the digest the server computes over the stored bytea with the digest of the file on
  // disk.
  for (const char *key : {"a", "b"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(ServerSha(QString("SELECT encode(sha256(data), 'hex') FROM %1 WHERE key = '%2'")
                            .arg(Qualified("files"), key)),
              Sha256Hex(ReadAll(In.File(QString(key) + ".bin"))));
  }
  // Only row c is still NULL, and the total stays 3, so the update inserted no rows.
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + Qualified("files") + " WHERE data IS NULL"),
            "1");
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + Qualified("files")), "3");
  EXPECT_EQ(form->Session().LoadFolder, In.Path());
  // Two records: a.bin and b.bin.
  EXPECT_TRUE(Find<QLabel>(form.get(), "lblMessage")->text().startsWith("2 records,    Elapsed: "));
  EXPECT_EQ(Reports, QStringList{"Lob Import Has Exception."});
}

// Each run's progress page starts empty: a run after one that failed shows
// no error line of the failed one.
TEST_F(LobImportFormTest, ARunAfterAFailedRunShowsNoErrorLine) {
  CreateFiles();
  // Under the default Insert type this file succeeds, and the long-named one fails on the key
  // column.
  WriteAll(In.File("a.bin"), "one");
  // Its name is longer than the key column takes: the file fails.
  const QString tooLong = In.File(QString(50, 'k') + ".bin");
  WriteAll(tooLong, "two");
  const auto form = NewForm();
  auto *error = Find<QLabel>(form.get(), "lblNotify");
  SetFolder(*form, In.Path());
  drive::Click(form.get(), "btnImport");
  // The error line keeps its trailing spaces.
  EXPECT_EQ(error->text(), "Error, please see log.    ");

  // With the failing file gone and the table emptied, the second run stores a.bin alone, hence the
  // count of 1.
  QFile::remove(tooLong);
  Exec("DELETE FROM " + Qualified("files"));
  drive::Click(form.get(), "btnImport");
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + Qualified("files")), "1");
  // An empty error line shows the progress page was reset before this run.
  EXPECT_EQ(error->text(), "");
  EXPECT_TRUE(Find<QLabel>(form.get(), "lblMessage")->text().startsWith("1 records,    Elapsed: "))
      << Find<QLabel>(form.get(), "lblMessage")->text().toStdString();
}

TEST_F(LobImportFormTest, LoadedTaskSetsEveryControl) {
  CreateFiles("a_files");
  CreateFiles("b_files");
  // Each value differs from the fresh dialog's default (the second table, note as the LOB field,
  // ext as the name field), so each check below tells a loaded value from a default.
  TLobImportSession task;
  task.Schema = Schema();
  task.Table = "b_files";
  task.LobField = "note";
  task.LoadFolder = In.Path();
  task.IncludeSubFolder = true;
  task.NameField = "ext";
  task.IncludeNameExt = true;
  task.ImportType = TImportType::Update;
  task.ExtType = TImportExtType::Custom;
  task.Ext = "png";
  task.UseMoreOptions = true;
  task.ExtensionField = "key";
  task.FolderField = "folder";
  task.AfterLoadFolder = true;
  task.SaveToFile(In.File("task.ilt"));

  const auto form = NewForm();
  // Reads the task file back into the controls.
  form->LoadTask(In.File("task.ilt"));
  EXPECT_EQ(Box(*form, "cbTable")->currentText(), "b_files");
  EXPECT_EQ(Box(*form, "cbLobField")->currentText(), "note");
  EXPECT_EQ(Box(*form, "cbNameField")->currentText(), "ext");
  EXPECT_EQ(Find<TFolderEdit>(form.get(), "edtLoadFolder")->Text(), In.Path());
  EXPECT_TRUE(Find<QCheckBox>(form.get(), "chkIncludeSubFolder")->isChecked());
  EXPECT_TRUE(Find<QCheckBox>(form.get(), "chkIncludeNameExt")->isChecked());
  EXPECT_EQ(Group(*form, "rgImportType")->ItemIndex(), 1);
  EXPECT_EQ(Group(*form, "rgExt")->ItemIndex(), 1);
  EXPECT_TRUE(Find<QLineEdit>(form.get(), "edtExt")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(form.get(), "edtExt")->text(), "png");
  EXPECT_TRUE(Find<QCheckBox>(form.get(), "chkMoreOptions")->isChecked());
  EXPECT_TRUE(Find<QWidget>(form.get(), "pnlMoreOptions")->isVisible());
  EXPECT_EQ(Box(*form, "cbbFileExtensionField")->currentText(), "key");
  EXPECT_EQ(Box(*form, "cbbFolderField")->currentText(), "folder");
  EXPECT_TRUE(Find<QCheckBox>(form.get(), "chkAfterLoadFrom")->isChecked());
  // Storing the loaded controls back gives an unchanged session, so no value is lost or altered on
  // the way through the form.
  form->FormToSession();
  EXPECT_FALSE(form->Session().IsChanged());
}

TEST_F(LobImportFormTest, AllFilesAndNoMoreOptionsStoreEmptyChoices) {
  CreateFiles();
  const auto form = NewForm();
  Find<QLineEdit>(form.get(), "edtExt")->setText("bin"); // disabled for "All", yet it holds text
  // The folder field is chosen while the panel is shown and the box is then unchecked, so the
  // stored session is expected to drop it.
  ClickIndicator(form.get(), "chkMoreOptions");
  drive::Pick(form.get(), "cbbFolderField", "folder");
  ClickIndicator(form.get(), "chkMoreOptions");
  form->FormToSession();
  // Empty despite the text "bin" in the edit, since ExtType stays All.
  EXPECT_EQ(form->Session().Ext, "");
  EXPECT_EQ(form->Session().ExtType, TImportExtType::All);
  EXPECT_FALSE(form->Session().UseMoreOptions);
  EXPECT_EQ(form->Session().FolderField, "");
  EXPECT_EQ(form->Session().ExtensionField, "");
}

// The run's first statement waits for a lock another session holds: a Stop
// or a close cancels it, the run ends at once and nothing is stored.
TEST_F(LobImportFormTest, StopOrCloseWhileTheFirstStatementWaitsStoresNothing) {
  CreateFiles();
  WriteAll(In.File("a.bin"), "a");
  // Without the cancel the run would wait for the lock this test holds.
  Connection().Exec("SET lock_timeout = '5s'");
  Connection().SetResponsive(true);
  // Each case is an action and whether it closes the form, which decides the visibility and the
  // number of messages expected.
  const struct {
    const char *name;
    std::function<void(TLobImportForm &)> act;
    bool closes;
  } cases[] = {
      {"Stop", [](TLobImportForm &f) { drive::Click(&f, "btnStop"); }, false},
      {"close", [](TLobImportForm &f) { f.close(); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto form = NewForm();
    SetFolder(*form, In.Path());
    // A second connection, separate from the dialog's, holds the lock.
    const std::unique_ptr<TDBConnection> locker = ConnectToTestServer();
    locker->Pg().Exec("BEGIN");
    // Inside the open transaction this lock blocks the run's statements on files until the
    // ROLLBACK below.
    locker->Pg().Exec("LOCK TABLE " + Qualified("files") + " IN ACCESS EXCLUSIVE MODE");
    // Fires after 300 ms from the event loop while the click below is still waiting for the run;
    // form and c live through the iteration, so the reference capture holds.
    QTimer::singleShot(300, form.get(), [&] { c.act(*form); });
    TMessageRecorder messages(TMsgAnswer::No); // the close's question to save the task
    QElapsedTimer timer;
    timer.start();
    drive::Click(form.get(), "btnImport");

    // 4000 ms is under the 5 s lock_timeout, so finishing sooner means the statement was cancelled
    // rather than timed out.
    EXPECT_LT(timer.elapsed(), 4000) << "the statement was not cancelled";
    // Releases the lock only after the run has ended, so the count below sees what the run itself
    // stored.
    locker->Pg().Exec("ROLLBACK");
    EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + Qualified("files")), "0");
    const QString summary = Find<QLabel>(form.get(), "lblMessage")->text();
    EXPECT_TRUE(summary.startsWith("0 records,")) << summary.toStdString();
    // The time shown is the time the user waited, its opening included.
    const QTime shown = QTime::fromString(summary.section("Elapsed: ", 1).left(12), "hh:mm:ss.zzz");
    // The action came at 300 ms, so at least 250 ms shows the time before the cancel is counted.
    // The 12 characters read are "hh:mm:ss.zzz".
    EXPECT_GE(QTime(0, 0).msecsTo(shown), 250) << summary.toStdString();
    EXPECT_EQ(form->isVisible(), !c.closes);
    // Only the close asks a question, the one the recorder answers No.
    EXPECT_EQ(messages.Texts().size(), c.closes ? 1 : 0);
  }
}

TEST_F(LobImportFormTest, StopDuringTheRunEndsItBeforeTheNextFile) {
  CreateFiles();
  // Five small files, so the run has files left when the Stop comes.
  for (int i = 1; i <= 5; ++i)
    WriteAll(In.File(QString("f%1.bin").arg(i)), RandomBytes(100, i));
  const auto form = NewForm();
  SetFolder(*form, In.Path());
  PumpEveryRecord(*form);
  // Holds the Import button's state at the moment of the Stop, read after the click returns.
  bool importEnabled = true;
  // The folder scan lets events through too: the Stop waits for the first file.
  std::function<void()> stopOnceStarted = [&] {
    // Until the converter has begun, it re-posts itself with no delay and checks again on the next
    // pass of the event loop.
    if (!form->Executor().Converter().Begun()) {
      QTimer::singleShot(0, form.get(), stopOnceStarted);
      return;
    }
    importEnabled = Find<QPushButton>(form.get(), "btnImport")->isEnabled();
    drive::Click(form.get(), "btnStop");
  };
  // Posted before the click, whose run lets the event loop deliver it.
  QTimer::singleShot(0, form.get(), stopOnceStarted);
  drive::Click(form.get(), "btnImport");
  EXPECT_FALSE(importEnabled);
  // One row: the file in hand when Stop came is finished and no further one is started.
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + Qualified("files")), "1");
  EXPECT_TRUE(Find<QLabel>(form.get(), "lblMessage")->text().startsWith("1 records,    Elapsed: "));
  // The Stop button is disabled again once the run has ended.
  EXPECT_FALSE(Find<QPushButton>(form.get(), "btnStop")->isEnabled());
}

// Another session ends the run's session midway: the Progress page does not
// look finished, and whoever watches the connection (the main window, whose
// box follows the dialog's close) is told why the connection ended, not what
// libpq says of the statements the run still had in flight.
TEST_F(LobImportFormTest, ARunWhoseConnectionIsCutSaysSoWithTheConnectionsReason) {
  CreateFiles();
  // Each stored row takes 20 ms: the run is still storing when it is cut.
  Exec(QString("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
               "PERFORM pg_sleep(0.02); RETURN NEW; END $$")
           .arg(Qualified("slow_insert")));
  Exec(QString("CREATE TRIGGER slow BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
           .arg(Qualified("files"), Qualified("slow_insert")));
  // 300 files named f001 to f300 (zero-padded to width 3, so they sort in order); odd numbers get
  // 100 bytes and even numbers 300000.
  for (int i = 1; i <= 300; ++i)
    WriteAll(In.File(QString("f%1.bin").arg(i, 3, 10, QChar('0'))),
             RandomBytes(i % 2 ? 100 : 300000, i));
  const auto form = NewForm();
  SetFolder(*form, In.Path());
  // Batches of 16 files: some are stored, and more are in flight, as the run is cut.
  form->Executor().Converter().BatchFiles = 16;
  // Shared, as the handler may outlive the test's frame with the connection.
  const auto heard = std::make_shared<QStringList>();
  // Collects every message the connection's lost handler receives; exactly one is expected.
  Connection().SetLostHandler([heard](const EQuenbyError &error) { *heard << error.Message(); });
  // Backend pid of the dialog's connection, the one terminated below; "0" if no value comes back.
  const QString backend = Connection().FirstValue("select pg_backend_pid()").value_or("0");
  // Polls up to 400 times, 50 ms apart (20 s), until a stored row is visible, then terminates the
  // backend, even if no row appeared.
  std::thread cut([this, backend] {
    // The thread uses its own admin connection, not the dialog's.
    PgAdmin admin;
    for (int i = 0; i < 400; ++i) {
      if (admin.Value("select count(*) from " + Qualified("files")).toInt() > 0)
        break;
      QThread::msleep(50);
    }
    admin.Exec("select pg_terminate_backend(" + backend + ")");
  });
  TMessageRecorder messages;
  drive::Click(form.get(), "btnImport");
  // Waits for the termination to be issued before reading what the handler heard.
  cut.join();
  const QStringList told = *heard;

  EXPECT_EQ(Find<QLabel>(form.get(), "lblNotify")->text(), "Error, please see log.    ");
  const QString log = Find<QPlainTextEdit>(form.get(), "memOutput")->toPlainText();
  // Either wording is accepted, depending on whether the server's message or libpq's arrives
  // first.
  EXPECT_TRUE(log.contains("terminating connection due to administrator command") ||
              log.contains("server closed the connection unexpectedly"))
      << log.toStdString();
  // The connection's reason: the server's words, or libpq's that the server
  // closed the connection.
  ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
  EXPECT_TRUE(told.first().contains("terminating connection due to administrator command") ||
              told.first().startsWith("server closed the connection unexpectedly"))
      << told.first().toStdString();
  // The reason must not be a message about the pipeline's in-flight statements.
  EXPECT_FALSE(told.first().contains("pipeline")) << told.first().toStdString();
  // No message box was shown for the cut.
  EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('|').toStdString();
}
