// A run of the merge, export or import dialog that the server refuses midway
// tells the server's reason on its Output page as well as in the log, with
// how far the run came, so that "Error, please see log." has something to
// show.

#include "ui/DialogFixture.h"

#include "ui/taskdialogs/LobExportForm.h"
#include "ui/taskdialogs/LobImportForm.h"
#include "ui/taskdialogs/LobMergeForm.h"
#include "ui/toolkit/FileNameEdit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <Qsci/qsciscintilla.h>

using namespace testenv;
using namespace dialogs;
using drive::Find;

namespace {

class RunEndedByTheServerTest : public DialogTest {
protected:
  // docs: ids 1 to 5; the value of row 3 cannot be computed, so a read of the
  // values fails there, after rows 1 and 2, while a count succeeds.
  void CreateDocs() {
    Exec(QString("CREATE TABLE %1 (id int, name varchar(20), data bytea)").arg(Qualified("docs")));
    Exec(QString("INSERT INTO %1 SELECT g, 'doc' || g, convert_to('value ' || g, 'UTF8') FROM "
                 "generate_series(1, 5) g")
             .arg(Qualified("docs")));
    Exec(QString("CREATE VIEW %1 AS SELECT id, name, CASE WHEN id = 3 THEN "
                 "convert_to((1 / (id - 3))::text, 'UTF8') ELSE data END AS data FROM %2")
             .arg(Qualified("failing"), Qualified("docs")));
  }
  // files: key and data; the trigger refuses the file named "b".
  void CreateFiles() {
    Exec(QString("CREATE TABLE %1 (key varchar(40), data bytea)").arg(Qualified("files")));
    Exec(QString("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.key = "
                 "'b' THEN RAISE EXCEPTION 'division by zero, says the trigger'; END IF; RETURN "
                 "NEW; END $$")
             .arg(Qualified("refuse_b")));
    Exec(QString("CREATE TRIGGER refuse BEFORE INSERT ON %1 FOR EACH ROW EXECUTE FUNCTION %2()")
             .arg(Qualified("files"), Qualified("refuse_b")));
    for (const char *name : {"a", "b", "c"})
      WriteAll(In.File(QString(name) + ".bin"), name);
  }

  struct TOutcome {
    QString Memo, ErrorLine, Log;
  };
  // Shows the dialog, has set up fill it and start clicked, and returns what
  // its Output page, its error line and the global log then hold.
  template <class TForm>
  TOutcome Run(const std::function<void(TForm &)> &setUp, const QString &start) {
    TForm form;
    form.InitForm();
    form.show();
    setUp(form);
    GlobalLogCapture log;
    drive::Click(&form, start);
    return {Find<QPlainTextEdit>(&form, "memOutput")->toPlainText(),
            Find<QLabel>(&form, "lblNotify")->text(), log.Text()};
  }

  TempDir In, Out;
};

} // namespace

TEST_F(RunEndedByTheServerTest, TheServersReasonIsOnTheOutputPageAndInTheLog) {
  CreateDocs();
  CreateFiles();
  const QString reason = "division by zero";
  const struct {
    const char *Name;
    std::function<TOutcome()> Run;
  } cases[] = {
      {"merge",
       [&] {
         return Run<TLobMergeForm>(
             [&](TLobMergeForm &form) {
               drive::Type(Find<QComboBox>(&form, "cbTable")->lineEdit(), "failing");
               drive::Pick(&form, "cbLobField", "data");
               Find<QPlainTextEdit>(&form, "memWhere")->setPlainText("id > 0");
               drive::Type(Find<TFileNameEdit>(&form, "edtSaveFile")->Edit(),
                           Out.File("merged.bin"));
             },
             "btnSave");
       }},
      {"export",
       [&] {
         return Run<TLobExportForm>(
             [&](TLobExportForm &form) {
               ClickRadioItem(drive::Find<TRadioGroup>(&form, "rgFromType"), 1);
               Find<QsciScintilla>(&form, "edtQuery")
                   ->setText(QString("select * from %1").arg(Qualified("failing")));
               drive::Click(&form, "btnShowLob");
               drive::Pick(&form, "cbLobField", "data");
               drive::Type(drive::Find<TFolderEdit>(&form, "deSaveTo")->Edit(), Out.Path());
             },
             "btnExport");
       }},
      {"import",
       [&] {
         return Run<TLobImportForm>(
             [&](TLobImportForm &form) {
               drive::Pick(&form, "cbTable", "files");
               drive::Type(drive::Find<TFolderEdit>(&form, "edtLoadFolder")->Edit(), In.Path());
             },
             "btnImport");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    const TOutcome outcome = c.Run();
    EXPECT_EQ(outcome.ErrorLine, "Error, please see log.    ");
    EXPECT_TRUE(outcome.Memo.contains(reason)) << outcome.Memo.toStdString();
    EXPECT_TRUE(outcome.Log.contains(reason)) << outcome.Log.toStdString();
    // The reason comes before the summary of how far the run came (rows 1
    // and 2, or files a and c), told once.
    const QStringList lines = outcome.Memo.split('\n');
    const auto told = std::count_if(lines.begin(), lines.end(),
                                    [&](const QString &line) { return line.contains(reason); });
    EXPECT_EQ(told, 1) << outcome.Memo.toStdString();
    EXPECT_TRUE(lines.last().startsWith("2 records,    Elapsed: ")) << outcome.Memo.toStdString();
  }
}
