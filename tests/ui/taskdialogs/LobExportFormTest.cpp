// The export dialog driven like a user against the test server: its defaults,
// the checks that refuse a run, a real export to a folder, Stop and close
// during a run, the task file in and out, and the field lists of a query.

#include "ui/DialogFixture.h"

#include "app/QuenbySettings.h"
#include "conversion/export/LobExporter.h"
#include "conversion/sessions/LobExportSession.h"
#include "platform/core/Exception.h"
#include "tasks/LobExportSessionExecutor.h"
#include "ui/taskdialogs/LobExportForm.h"
#include "ui/toolkit/DesktopService.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/MessageService.h"
#include "ui/toolkit/RadioGroup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <Qsci/qsciscintilla.h>

using namespace testenv;
using namespace dialogs;
using drive::Find;

namespace {

// The object name of the save-to folder edit, given to the fixture template as a char array with
// static storage.
constexpr char SaveToEdit[] = "deSaveTo";

class LobExportFormTest : public TaskFormTest<TLobExportForm, SaveToEdit> {
protected:
  // docs: id, name, ext, data (bytea), note (text); three rows, the second
  // value holding NUL bytes.
  void CreateDocs(const QString &name = "docs", int rows = 3) {
    // The table name is qualified into the test schema. The columns give one bytea, one text and
    // three other fields.
    Exec(QString("CREATE TABLE %1 (id bigint, name varchar(20), ext varchar(9), data bytea, "
                 "note text)")
             .arg(Qualified(name)));
    for (int i = 1; i <= rows; ++i) {
      // Row i gets 1000 + i*517 random bytes seeded by i: row 1 has 1517 bytes, row 3 has 2551.
      // The UPDATE then fills row 2 with doc2, e2 and n2.
      Admin().InsertBytes(Qualified(name), "data", i, RandomBytes(1000 + i * 517, i));
      Exec(QString("UPDATE %1 SET name = 'doc%2', ext = 'e%2', note = 'n%2' WHERE id = %2")
               .arg(Qualified(name))
               .arg(i));
    }
  }
  // The folder that exports and task files are written to.
  TempDir Out;
};

} // namespace

TEST_F(LobExportFormTest, FreshDialogShowsTheDefaultsAndTheFirstTablesFields) {
  // Two tables are created so the default can be seen to pick the first name, a_docs.
  CreateDocs("a_docs");
  CreateDocs("b_other");
  const auto form = NewForm();
  EXPECT_EQ(form->windowTitle(), "Export Lob");
  EXPECT_EQ(Group(*form, "rgFromType")->ItemIndex(), 0);
  EXPECT_TRUE(Box(*form, "cbTable")->isVisible());
  EXPECT_FALSE(Find<QsciScintilla>(form.get(), "edtQuery")->isVisible());
  EXPECT_EQ(Box(*form, "cbbSchema")->currentText(), Schema());
  EXPECT_EQ(Box(*form, "cbTable")->currentText(), "a_docs");
  EXPECT_EQ(Box(*form, "cbLobField")->currentText(), "data");
  // Without the setting, a binary LOB names no file.
  QStringList names;
  // Collects every name-field choice; "data" is missing, as the comment above says.
  for (int i = 0; i < Box(*form, "cbNameField")->count(); ++i)
    names << Box(*form, "cbNameField")->itemText(i);
  EXPECT_EQ(names, QStringList({"id", "name", "ext", "note"}));
  EXPECT_EQ(Group(*form, "rgName")->ItemText(), "By Serial");
  EXPECT_EQ(Group(*form, "rgExt")->ItemText(), "Custom");
  EXPECT_EQ(Find<QLineEdit>(form.get(), "edtExt")->text(), "dat");
  EXPECT_TRUE(Find<QLineEdit>(form.get(), "edtExt")->isEnabled());
  EXPECT_EQ(Group(*form, "rgSubFolders")->ItemText(), "Do Not Create");
  EXPECT_EQ(Find<QSpinBox>(form.get(), "seSubCount")->value(), 100);
  EXPECT_FALSE(Find<QPushButton>(form.get(), "btnStop")->isEnabled());
  EXPECT_TRUE(Find<QPlainTextEdit>(form.get(), "memOutput")->toPlainText().isEmpty());

  // The setting is on only around the refresh and is set back at once, so later code sees it off;
  // after the refresh the bytea column is a fifth choice.
  TQuenbySettings::UseLobValueAsName = true;
  drive::Click(form.get(), "btnShowLob");
  TQuenbySettings::UseLobValueAsName = false;
  EXPECT_EQ(Box(*form, "cbNameField")->count(), 5);
}

TEST_F(LobExportFormTest, ValidationShowsTheFirstFailureAndFocusesItsControl) {
  CreateDocs("docs");
  Exec(QString("CREATE TABLE %1 (id int, label varchar(9))").arg(Qualified("plain")));
  Exec(QString("CREATE TABLE %1 (data bytea)").arg(Qualified("onlylob")));
  Exec("CREATE SCHEMA IF NOT EXISTS \"" + Schema() + "_empty\"");
  const QString missing = Out.File("missing");
  // Each entry gives a label, a change to a fresh form, the message expected on validation, and
  // the object name of the control expected to take focus.
  ExpectEachCheckFails({
      {"no table",
       [&](TLobExportForm &f) { drive::Pick(Box(f, "cbbSchema"), Schema() + "_empty"); },
       "select a table", "cbTable"},
      {"no query", [](TLobExportForm &f) { ClickItem(f, "rgFromType", 1); }, "input a query",
       "edtQuery"},
      {"no lob field", [](TLobExportForm &f) { drive::Pick(Box(f, "cbTable"), "plain"); },
       "select a lob field", "cbLobField"},
      {"no name field",
       [](TLobExportForm &f) {
         drive::Pick(Box(f, "cbTable"), "onlylob");
         ClickItem(f, "rgName", 0);
       },
       "select a field as name", "cbNameField"},
      {"no extension field",
       [](TLobExportForm &f) {
         drive::Pick(Box(f, "cbTable"), "onlylob");
         ClickItem(f, "rgExt", 0);
       },
       "select a field as file extension", "cbExtField"},
      {"no folder", [](TLobExportForm &) {}, "select a directory", "Edit"},
      {"folder placeholder", [](TLobExportForm &f) { SetFolder(f, "select a directory"); },
       "select a directory", "Edit"},
      {"missing folder", [&](TLobExportForm &f) { SetFolder(f, missing); },
       "The \"Save To\" folder is not exists.", "Edit"},
      {"no sub-folder field",
       [&](TLobExportForm &f) {
         drive::Pick(Box(f, "cbTable"), "onlylob");
         // The folder passes here even with blanks around it, so the sub-folder field is the first
         // failure.
         SetFolder(f, "  " + Out.Path() + " ");
         ClickItem(f, "rgSubFolders", 2);
       },
       "select a field as sub folder", "cbSubFolderField"},
  });
  // A folder with blanks around it passes, and the files go to that folder.
  const auto form = NewForm();
  // The blanks around the folder are trimmed when the form is copied to the session.
  SetFolder(*form, "  " + Out.Path() + " ");
  EXPECT_TRUE(form->ValidateOptions());
  form->FormToSession();
  EXPECT_EQ(form->Session().UnloadFolder, Out.Path());
  // Drops the extra schema; no table was created in it.
  Exec("DROP SCHEMA \"" + Schema() + "_empty\"");
}

TEST_F(LobExportFormTest, ExtensionEditFollowsTheExtensionChoiceAtAnyTime) {
  CreateDocs();
  const auto form = NewForm();
  auto *edtExt = Find<QLineEdit>(form.get(), "edtExt");

  // Index 0 takes the extension from a field and disables the edit; index 1 is the custom text and
  // enables it.
  ClickItem(*form, "rgExt", 0);
  EXPECT_FALSE(edtExt->isEnabled());
  ClickItem(*form, "rgExt", 1);
  EXPECT_TRUE(edtExt->isEnabled());
}

TEST_F(LobExportFormTest, ExportWritesEachRowsValueToItsFile) {
  CreateDocs();
  const auto form = NewForm();
  // Names come from the "name" field and the extension is "bin", so rows write doc1.bin to
  // doc3.bin.
  ClickItem(*form, "rgName", 0);
  drive::Pick(form.get(), "cbNameField", "name");
  drive::Type(form.get(), "edtExt", "bin");
  SetFolder(*form, Out.Path());
  drive::Click(form.get(), "btnExport");

  for (int i = 1; i <= 3; ++i) {
    SCOPED_TRACE(i);
    const QString file = Out.File(QString("doc%1.bin").arg(i));
    ASSERT_TRUE(QFileInfo::exists(file));
    // Each file's SHA-256 must equal the server's hash of the same row's bytea, so the bytes, NUL
    // bytes included, arrive whole.
    EXPECT_EQ(Sha256Hex(ReadAll(file)),
              ServerSha(QString("SELECT encode(sha256(data), 'hex') FROM %1 WHERE id = %2")
                            .arg(Qualified("docs"))
                            .arg(i)));
  }
  // Exactly one file per row; nothing else is written to the folder.
  EXPECT_EQ(QDir(Out.Path()).entryList(QDir::Files).size(), 3);
  const QString status = Find<QLabel>(form.get(), "lblMessage")->text();
  // The status line gives the record count and elapsed time and is also added to the output text.
  EXPECT_TRUE(status.startsWith("3 records,    Elapsed: ")) << status.toStdString();
  EXPECT_TRUE(status.endsWith(".    ")) << status.toStdString();
  EXPECT_EQ(Find<QLabel>(form.get(), "lblPercent")->text(), "100 %");
  EXPECT_TRUE(Find<QPlainTextEdit>(form.get(), "memOutput")->toPlainText().contains(status));
  EXPECT_FALSE(Find<QPushButton>(form.get(), "btnStop")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(form.get(), "btnExport")->isEnabled());
  EXPECT_EQ(Reports, QStringList{"Lob Export Has Exception."});
}

TEST_F(LobExportFormTest, StopDuringTheRunEndsItBeforeTheNextRowWithTheSummary) {
  CreateDocs("docs", 5);
  const auto form = NewForm();
  SetFolder(*form, Out.Path());
  // The form handles events after each record, so the zero-delay timer fires while the export is
  // still running.
  PumpEveryRecord(*form);
  bool exportEnabled = true, saveEnabled = true, settingsEnabled = true, stopEnabled = false;
  // The handler reads the buttons and settings panel during the run, then presses Stop.
  QTimer::singleShot(0, form.get(), [&] {
    exportEnabled = Find<QPushButton>(form.get(), "btnExport")->isEnabled();
    saveEnabled = Find<QPushButton>(form.get(), "btnSave")->isEnabled();
    settingsEnabled = Find<QWidget>(form.get(), "pnlSettings")->isEnabled();
    stopEnabled = Find<QPushButton>(form.get(), "btnStop")->isEnabled();
    drive::Click(form.get(), "btnStop");
  });
  drive::Click(form.get(), "btnExport");

  EXPECT_FALSE(exportEnabled);
  EXPECT_FALSE(saveEnabled);
  EXPECT_FALSE(settingsEnabled);
  EXPECT_TRUE(stopEnabled);
  // Stop took effect after the first file, so only one was written and the count reads 1.
  EXPECT_EQ(QDir(Out.Path()).entryList(QDir::Files).size(), 1);
  EXPECT_TRUE(Find<QLabel>(form.get(), "lblMessage")->text().startsWith("1 records,    Elapsed: "));
  EXPECT_FALSE(Find<QPushButton>(form.get(), "btnStop")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>(form.get(), "btnExport")->isEnabled());
  // Stop ends the run and leaves the form open with Export enabled again.
  EXPECT_TRUE(form->isVisible());
}

TEST_F(LobExportFormTest, CloseDuringTheRunStopsItAndClosesOnceItHasEnded) {
  CreateDocs("docs", 5);
  const auto form = NewForm();
  SetFolder(*form, Out.Path());
  PumpEveryRecord(*form);
  bool visibleAfterClose = false;
  // close() during the run leaves the form visible; it closes only once the run has ended.
  QTimer::singleShot(0, form.get(), [&] {
    form->close();
    visibleAfterClose = form->isVisible();
  });
  // Answers No to the close's question about saving the task.
  TMessageRecorder messages(TMsgAnswer::No);
  drive::Click(form.get(), "btnExport");

  EXPECT_TRUE(visibleAfterClose);
  EXPECT_EQ(QDir(Out.Path()).entryList(QDir::Files).size(), 1);
  EXPECT_FALSE(form->isVisible());
  // The close then went its usual way: the unsaved task was offered for saving.
  ASSERT_EQ(messages.Texts().size(), 1);
  EXPECT_TRUE(messages.LastText().startsWith("Save changed session now?\r\nFrom : "));
}

// The rows are counted before the first is read; with a slow condition that
// takes long. A Stop or a close then cancels the count and ends the run at
// once, before any file is written.
TEST_F(LobExportFormTest, StopOrCloseWhileTheRowsAreCountedEndsTheRunWithNoFile) {
  // Counting this table's rows is slow; the where clause below calls slow_row on each id.
  CreateSlowTable("slow");
  const struct {
    const char *name;
    std::function<void(TLobExportForm &)> act;
    bool closes;
  } cases[] = {
      {"Stop", [](TLobExportForm &f) { drive::Click(&f, "btnStop"); }, false},
      {"close", [](TLobExportForm &f) { f.close(); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir out;
    const auto form = NewForm();
    drive::Pick(form.get(), "cbTable", "slow");
    Find<QPlainTextEdit>(form.get(), "memWhere")->setPlainText(Qualified("slow_row") + "(id)");
    SetFolder(*form, out.Path());
    // After 300 ms, while the count is running, Stop is pressed or the form is closed.
    QTimer::singleShot(300, form.get(), [&] { c.act(*form); });
    TMessageRecorder messages(TMsgAnswer::No); // the close's question to save the task
    QElapsedTimer timer;
    timer.start();
    drive::Click(form.get(), "btnExport");

    // Ending well under half the slow count's time shows the count was cancelled, not waited out.
    EXPECT_LT(timer.elapsed(), SlowCountMs / 2) << "the count was not cancelled";
    EXPECT_TRUE(QDir(out.Path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Find<QLabel>(form.get(), "lblMessage")->text().startsWith("0 records,"))
        << Find<QLabel>(form.get(), "lblMessage")->text().toStdString();
    EXPECT_EQ(form->isVisible(), !c.closes);
    EXPECT_EQ(messages.Texts().size(), c.closes ? 1 : 0);
    EXPECT_FALSE(Find<QPushButton>(form.get(), "btnStop")->isEnabled());
    // The connection still answers, so the cancel left it usable.
    EXPECT_EQ(Connection().FirstValue("select 42"), QString("42"));
  }
}

TEST_F(LobExportFormTest, LoadedTaskSetsEveryControl) {
  CreateDocs("a_docs");
  CreateDocs("b_docs");
  TLobExportSession task;
  task.FromType = TFromType::Table;
  task.Schema = Schema();
  task.Table = "b_docs";
  task.Where = "where id > 1";
  task.LobField = "note";
  task.NameType = TNameType::ByField;
  task.NameField = "name";
  task.ExtType = TExtType::ByField;
  task.ExtField = "ext";
  task.Ext = "xyz";
  task.UnloadFolder = Out.Path();
  // The sub-folder type is set through its setter; the other fields are plain members.
  task.SetSubFolderCreateType(TSubFolderCreateType::ByField);
  task.SubCount = 7;
  task.SubField = "note";
  const QString file = Out.File("task.elt");
  task.SaveToFile(file);

  const auto form = NewForm();
  // LoadTask sets each control from the file, and the form is checked control by control.
  form->LoadTask(file);
  EXPECT_EQ(Group(*form, "rgFromType")->ItemIndex(), 0);
  EXPECT_EQ(Box(*form, "cbbSchema")->currentText(), Schema());
  EXPECT_EQ(Box(*form, "cbTable")->currentText(), "b_docs");
  EXPECT_EQ(Find<QPlainTextEdit>(form.get(), "memWhere")->toPlainText(), "where id > 1");
  EXPECT_EQ(Box(*form, "cbLobField")->currentText(), "note");
  EXPECT_EQ(Group(*form, "rgName")->ItemIndex(), 0);
  EXPECT_EQ(Box(*form, "cbNameField")->currentText(), "name");
  EXPECT_EQ(Group(*form, "rgExt")->ItemIndex(), 0);
  EXPECT_EQ(Box(*form, "cbExtField")->currentText(), "ext");
  EXPECT_FALSE(Find<QLineEdit>(form.get(), "edtExt")->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(form.get(), "edtExt")->text(), "xyz");
  EXPECT_EQ(Find<TFolderEdit>(form.get(), "deSaveTo")->Text(), Out.Path());
  EXPECT_EQ(Group(*form, "rgSubFolders")->ItemIndex(), 2);
  EXPECT_EQ(Find<QSpinBox>(form.get(), "seSubCount")->value(), 7);
  EXPECT_EQ(Box(*form, "cbSubFolderField")->currentText(), "note");
  // Copying the form back into the session leaves it unchanged, so the load round trip loses
  // nothing.
  form->FormToSession();
  EXPECT_FALSE(form->Session().IsChanged());

  TLobExportSession query;
  query.FromType = TFromType::Query;
  query.Query = "select id, note, data from " + Qualified("a_docs");
  query.LobField = "data";
  query.UnloadFolder = Out.Path();
  query.SaveToFile(Out.File("query.elt"));
  const auto queryForm = NewForm();
  queryForm->LoadTask(Out.File("query.elt"));
  EXPECT_EQ(Group(*queryForm, "rgFromType")->ItemIndex(), 1);
  EXPECT_TRUE(Find<QsciScintilla>(queryForm.get(), "edtQuery")->isVisible());
  EXPECT_FALSE(Box(*queryForm, "cbTable")->isVisible());
  EXPECT_EQ(Find<QsciScintilla>(queryForm.get(), "edtQuery")->text(), query.Query);
  // Of the query's id, note and data fields, two are offered as LOB fields, and the saved "data"
  // is selected.
  EXPECT_EQ(Box(*queryForm, "cbLobField")->count(), 2);
  EXPECT_EQ(Box(*queryForm, "cbLobField")->currentText(), "data");
}

TEST_F(LobExportFormTest, TaskWithAChoiceNoRadioItemHoldsFailsToLoad) {
  CreateDocs();
  TLobExportSession task;
  // 2 is a NameType that no rgName item holds, so LoadTask throws instead of picking a choice.
  task.NameType = TNameType(2);
  task.UnloadFolder = Out.Path();
  task.SaveToFile(Out.File("bad.elt"));
  const auto form = NewForm();
  EXPECT_THROW(form->LoadTask(Out.File("bad.elt")), EQuenbyError);
}

TEST_F(LobExportFormTest, TextsAreStoredOnOneLineAndTheQueryWithoutItsSemicolon) {
  CreateDocs();
  const auto form = NewForm();
  // The newline in the where text becomes a blank when stored.
  Find<QPlainTextEdit>(form.get(), "memWhere")->setPlainText("where id > 1\nand id < 3");
  ClickItem(*form, "rgFromType", 1);
  // The newline becomes a blank, and the trailing semicolon and blanks are dropped.
  Find<QsciScintilla>(form.get(), "edtQuery")->setText("select *\nfrom docs;  ");
  form->FormToSession();
  EXPECT_EQ(form->Session().Where, "where id > 1 and id < 3");
  EXPECT_EQ(form->Session().Query, "select * from docs");
}

TEST_F(LobExportFormTest, QueryFieldsAreLearnedWithoutRunningTheStatement) {
  CreateDocs();
  const auto form = NewForm();
  ClickItem(*form, "rgFromType", 1);
  EXPECT_EQ(Box(*form, "cbLobField")->count(), 0);
  EXPECT_EQ(Box(*form, "cbSubFolderField")->count(), 0);
  drive::Click(form.get(), "btnShowLob"); // an empty query does nothing
  EXPECT_EQ(Box(*form, "cbLobField")->count(), 0);

  // A delete ... returning statement: its result fields fill the lists.
  Find<QsciScintilla>(form.get(), "edtQuery")->setText("delete from docs returning data, name;");
  drive::Click(form.get(), "btnShowLob");
  EXPECT_EQ(Box(*form, "cbLobField")->currentText(), "data");
  EXPECT_EQ(Box(*form, "cbNameField")->currentText(), "name");
  // The table still has 3 rows, so the statement was not run.
  EXPECT_EQ(Admin().Value("SELECT count(*) FROM " + Qualified("docs")), "3");
}

TEST_F(LobExportFormTest, PresetFromTheTreeListsTheSchemasTablesAndSelectsTheTable) {
  CreateDocs("a_docs");
  const QString other = Schema() + "_other";
  Exec("CREATE SCHEMA \"" + other + "\"");
  Exec("CREATE TABLE \"" + other + "\".first (id int)");
  Exec("CREATE TABLE \"" + other + "\".second (id int, body bytea)");
  const auto form = NewForm();
  // SelectTable switches the schema, lists that schema's two tables, selects "second" and offers
  // its bytea column.
  form->SelectTable(other, "second");
  EXPECT_EQ(Box(*form, "cbbSchema")->currentText(), other);
  EXPECT_EQ(Box(*form, "cbTable")->count(), 2);
  EXPECT_EQ(Box(*form, "cbTable")->currentText(), "second");
  EXPECT_EQ(Box(*form, "cbLobField")->currentText(), "body");

  const auto unlisted = NewForm();
  // A table missing from the schema leaves the table box empty.
  unlisted->SelectTable(Schema(), "no_such_table");
  EXPECT_EQ(Box(*unlisted, "cbTable")->currentText(), "");
  Exec("DROP SCHEMA \"" + other + "\" CASCADE");
}

TEST_F(LobExportFormTest, HelpOpensTheExportPage) {
  const auto form = NewForm();
  // Records the links the desktop is asked to open, so Help opens exactly one page.
  TDesktopRecorder desktop;
  drive::Click(form.get(), "btnHelp");
  ASSERT_EQ(desktop.Urls().size(), 1);
  EXPECT_TRUE(desktop.Urls()[0].toString().endsWith("/blob/export.html"));
}
