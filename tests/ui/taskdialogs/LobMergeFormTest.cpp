// The merge dialog driven like a user against the test server: its defaults,
// a merge of rows into one file checked against the server's own digest, a
// typed table name, and the output of several runs.

#include "ui/DialogFixture.h"

#include "ui/taskdialogs/LobMergeForm.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/MessageService.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace testenv;
using namespace dialogs;
using drive::Find;

namespace {

class LobMergeFormTest : public DialogTest {
protected:
  // docs: ids 1 to 4 stored in that order (the merge reads in the table's
  // order), the third value NULL.
  void CreateDocs() {
    Exec(QString("CREATE TABLE %1 (id bigint, data bytea)").arg(Qualified("src")));
    for (int i = 1; i <= 4; ++i)
      Admin().InsertBytes(Qualified("src"), "data", i, RandomBytes(2000 * i, i));
    Exec(QString("CREATE TABLE %1 AS SELECT id, CASE WHEN id = 3 THEN NULL ELSE data END AS data, "
                 "CASE WHEN id = 3 THEN 'third' ELSE 'n' || id END AS note FROM %2 ORDER BY id")
             .arg(Qualified("docs"), Qualified("src")));
    Exec("DROP TABLE " + Qualified("src"));
  }
  std::unique_ptr<TLobMergeForm> NewForm() {
    auto form = std::make_unique<TLobMergeForm>();
    form->InitForm();
    form->show();
    return form;
  }
  QString MergedSha(const QString &from, const QString &field, const QString &where) {
    return ServerSha(QString("SELECT encode(sha256(string_agg(%1 || '\\x0d0a'::bytea, ''::bytea "
                             "ORDER BY id)), 'hex') FROM %2 %3")
                         .arg(field, from, where));
  }
  TempDir Out;
};

} // namespace

TEST_F(LobMergeFormTest, FreshDialogShowsTheCurrentSchemaItsFirstTableAndLobField) {
  CreateDocs();
  const auto form = NewForm();
  EXPECT_EQ(form->windowTitle(), "Merge LOBs to a file");
  EXPECT_EQ(Find<QComboBox>(form.get(), "cbbSchema")->currentText(), Schema());
  EXPECT_EQ(Find<QComboBox>(form.get(), "cbTable")->currentText(), "docs");
  EXPECT_EQ(Find<QComboBox>(form.get(), "cbLobField")->currentText(), "data");
  EXPECT_TRUE(Find<QPlainTextEdit>(form.get(), "memOutput")->toPlainText().isEmpty());
  EXPECT_FALSE(Find<QPushButton>(form.get(), "btnStop")->isEnabled());

  TMessageRecorder messages;
  drive::Click(form.get(), "btnSave");
  EXPECT_EQ(messages.Texts(), QStringList{"select a file"});
  EXPECT_EQ(form->focusWidget()->objectName(), "Edit");
}

TEST_F(LobMergeFormTest, MergeWritesTheSelectedValuesIntoOneFileRunAfterRun) {
  CreateDocs();
  const auto form = NewForm();
  // The line break reaches the merger as typed.
  Find<QPlainTextEdit>(form.get(), "memWhere")->setPlainText("where id\n<= 3");
  const QString file = Out.File("merged.bin");
  drive::Type(Find<TFileNameEdit>(form.get(), "edtSaveFile")->Edit(), file);
  drive::Click(form.get(), "btnSave");

  EXPECT_EQ(Sha256Hex(ReadAll(file)), MergedSha(Qualified("docs"), "data", "WHERE id <= 3"));
  EXPECT_EQ(ReadAll(file).size(), 2000 + 2 + 4000 + 2);
  EXPECT_EQ(form->Merger(), nullptr);
  EXPECT_FALSE(Find<QPushButton>(form.get(), "btnStop")->isEnabled());

  drive::Click(form.get(), "btnSave");
  const QStringList lines =
      Find<QPlainTextEdit>(form.get(), "memOutput")->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  for (const QString &line : lines)
    EXPECT_TRUE(line.startsWith("3 records,    Elapsed: ")) << line.toStdString();
}

// Each run's progress page starts empty: a run after one that failed shows
// no error line of the failed one.
TEST_F(LobMergeFormTest, ARunAfterAFailedRunShowsNoErrorLine) {
  CreateDocs();
  const auto form = NewForm();
  auto *error = Find<QLabel>(form.get(), "lblNotify");
  auto *file = Find<TFileNameEdit>(form.get(), "edtSaveFile");
  // The output file cannot be created: the failure ends the run.
  drive::Type(file->Edit(), Out.File("no such folder/merged.bin"));
  drive::Click(form.get(), "btnSave");
  EXPECT_EQ(error->text(), "Error, please see log.    ");

  drive::Type(file->Edit(), Out.File("merged.bin"));
  drive::Click(form.get(), "btnSave");
  EXPECT_TRUE(QFileInfo::exists(Out.File("merged.bin")));
  EXPECT_EQ(error->text(), "");
  EXPECT_TRUE(Find<QLabel>(form.get(), "lblMessage")->text().startsWith("4 records,    Elapsed: "))
      << Find<QLabel>(form.get(), "lblMessage")->text().toStdString();
}

// A Stop or Esc while the rows are counted (a slow condition) cancels the
// count: the run ends at once and the output file is not created.
TEST_F(LobMergeFormTest, StopOrEscWhileTheRowsAreCountedEndsTheRunWithNoFile) {
  CreateSlowTable("slow");
  const struct {
    const char *name;
    std::function<void(TLobMergeForm &)> act;
    bool closes;
  } cases[] = {
      {"Stop", [](TLobMergeForm &f) { drive::Click(&f, "btnStop"); }, false},
      {"Esc", [](TLobMergeForm &f) { QTest::keyClick(&f, Qt::Key_Escape); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto form = NewForm();
    drive::Pick(form.get(), "cbTable", "slow");
    Find<QPlainTextEdit>(form.get(), "memWhere")->setPlainText(Qualified("slow_row") + "(id)");
    const QString file = Out.File("merged.bin");
    drive::Type(Find<TFileNameEdit>(form.get(), "edtSaveFile")->Edit(), file);
    QTimer::singleShot(300, form.get(), [&] { c.act(*form); });
    QElapsedTimer timer;
    timer.start();
    drive::Click(form.get(), "btnSave");

    EXPECT_LT(timer.elapsed(), SlowCountMs / 2) << "the count was not cancelled";
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(form->isVisible(), !c.closes);
    EXPECT_EQ(form->Merger(), nullptr);
    EXPECT_EQ(Connection().FirstValue("select 42"), QString("42"));
  }
}

TEST_F(LobMergeFormTest, TypedTableNameLoadsItsFieldsOnceTypingEndsAndIsUsedByTheRun) {
  CreateDocs();
  Exec(QString("CREATE VIEW %1 AS SELECT id, note AS body FROM %2")
           .arg(Qualified("v_notes"), Qualified("docs")));
  const auto form = NewForm();
  auto *table = Find<QComboBox>(form.get(), "cbTable");
  auto *lobField = Find<QComboBox>(form.get(), "cbLobField");
  GlobalLogCapture log;

  table->lineEdit()->selectAll();
  QTest::keyClicks(table->lineEdit(), "no_such");
  EXPECT_EQ(lobField->currentText(), "data"); // typing alone reloads nothing
  drive::Type(table->lineEdit(), "no_such");
  EXPECT_EQ(lobField->count(), 0);
  EXPECT_FALSE(log.Text().contains("[error]")) << log.Text().toStdString();

  drive::Type(table->lineEdit(), "v_notes");
  EXPECT_EQ(lobField->currentText(), "body");
  const QString file = Out.File("notes.txt");
  drive::Type(Find<TFileNameEdit>(form.get(), "edtSaveFile")->Edit(), file);
  drive::Click(form.get(), "btnSave");
  EXPECT_EQ(ReadAll(file), "n1\r\nn2\r\nthird\r\nn4\r\n");
}
