// The main window's actions that open the export, import and merge dialogs
// and the task files, triggered by name in a windowed run logged on to the
// test server: each opens its dialog, preset as the tree's selection says.

#include "ui/frame/MainForm.h"

#include "conversion/sessions/LobExportSession.h"
#include "conversion/sessions/LobImportSession.h"
#include "ui/frame/QuenbyFormManager.h"
#include "ui/logon/PostgresLogonForm.h"
#include "ui/taskdialogs/LobExportForm.h"
#include "ui/taskdialogs/LobImportForm.h"
#include "ui/taskdialogs/LobMergeForm.h"
#include "ui/toolkit/FileDialogs.h"
#include "ui/toolkit/FolderEdit.h"

#include "support/QtPrint.h"
#include "ui/GuiFixture.h"

#include <QAction>
#include <QComboBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// Every test starts from a freshly created docs table in the suite's schema.
class MainFormDialogsTest : public PgSchemaTest {
protected:
  void SetUp() override {
    Admin().Exec("DROP TABLE IF EXISTS " + Schema() + ".docs");
    Admin().Exec("CREATE TABLE " + Schema() + ".docs (id int, name varchar(9), data bytea)");
  }

  // Logs the window on and shows the suite's schema with docs selected.
  void LogOnAndSelectDocs(TMainForm &form) {
    const auto logon = guitest::LogOnThroughTheDialog();
    form.show();
    ASSERT_TRUE(drive::WaitFor([&] { return form.LoggedOn(); }));
    drive::Pick(&form, "cbbSchema", Schema());
    // child(0) of the root is the Tables folder, as in the database tree's layout.
    QTreeWidgetItem *tables = drive::Find<QTreeWidget>(&form, "tvDB")->topLevelItem(0)->child(0);
    for (int i = 0; i < tables->childCount(); ++i)
      if (tables->child(i)->text(0) == "docs")
        tables->treeWidget()->setCurrentItem(tables->child(i));
  }

  // The schema and table a modal dialog of type F showed, then closed.
  template <class F> QStringList PresetOf(TMainForm &form, const QString &action) {
    QStringList preset;
    // The handler must be registered before the trigger, because the dialog is modal and the
    // trigger returns only after it closes. Reject closes the dialog without running the task.
    const auto dialog = drive::OnModal<F>([&](F &dialog) {
      preset << drive::Find<QComboBox>(&dialog, "cbbSchema")->currentText()
             << drive::Find<QComboBox>(&dialog, "cbTable")->currentText();
      dialog.reject();
    });
    drive::Trigger(form.Action(action));
    return preset;
  }

  TempDir Out;
};

} // namespace

// The export and import dialogs both take their schema and table from the tree. Only the merge
// dialog's title is checked.
TEST_F(MainFormDialogsTest, ActionsOpenTheirDialogsPresetFromTheTree) {
  guitest::RunGui([&](TPGQuenby &) {
    TMainForm form;
    LogOnAndSelectDocs(form);
    EXPECT_EQ(PresetOf<TLobExportForm>(form, "actExportLob"), QStringList({Schema(), "docs"}));
    EXPECT_EQ(PresetOf<TLobImportForm>(form, "actImportLob"), QStringList({Schema(), "docs"}));
    bool merge = false;
    const auto mergeDialog = drive::OnModal<TLobMergeForm>([&](TLobMergeForm &dialog) {
      merge = dialog.windowTitle() == "Merge LOBs to a file";
      dialog.reject();
    });
    drive::Trigger(form.Action("actMergeLOBs"));
    EXPECT_TRUE(merge);
  });
  EXPECT_TRUE(guitest::Reports().isEmpty()) << guitest::Reports().join('\n').toStdString();
}

TEST_F(MainFormDialogsTest, TaskFilesOpenInTheDialogOfTheirKind) {
  // The files are written before the window starts, so opening them reads them from disk. ExtField
  // and SubField both reuse id.
  TLobExportSession exportTask;
  exportTask.Schema = Schema();
  exportTask.Table = "docs";
  exportTask.LobField = "data";
  exportTask.NameField = "name";
  exportTask.ExtField = "id";
  exportTask.SubField = "id";
  exportTask.ExtType = TExtType::Custom;
  exportTask.Ext = "dat";
  exportTask.SubCount = 100;
  exportTask.UnloadFolder = Out.Path();
  exportTask.SaveToFile(Out.File("out.elt"));
  TLobImportSession importTask;
  importTask.Schema = Schema();
  importTask.Table = "docs";
  importTask.LobField = "data";
  importTask.NameField = "id";
  importTask.LoadFolder = Out.Path();
  importTask.SaveToFile(Out.File("in.ilt"));

  guitest::RunGui([&](TPGQuenby &) {
    TMainForm form;
    LogOnAndSelectDocs(form);
    // Any modal QDialog is caught here. The folder edit's name tells an export dialog from an
    // import dialog.
    auto folderOf = [&](const QString &edit, const std::function<void()> &open) {
      QString folder;
      const auto dialog = drive::OnModal<QDialog>([&](QDialog &dialog) {
        folder = drive::Find<TFolderEdit>(&dialog, edit)->Text();
        dialog.reject();
      });
      open();
      return folder;
    };
    // The two answers serve the two opens in order: out.elt first, then in.ilt.
    TFileDialogRecorder chooser;
    chooser.Answer(Out.File("out.elt"));
    chooser.Answer(Out.File("in.ilt"));
    EXPECT_EQ(folderOf("deSaveTo", [&] { drive::Trigger(form.Action("actOpenExportTask")); }),
              Out.Path());
    EXPECT_EQ(folderOf("edtLoadFolder", [&] { drive::Trigger(form.Action("actOpenImportTask")); }),
              Out.Path());
    // Only these two opens asked for a file. The filter string is "description (pattern)|pattern".
    ASSERT_EQ(chooser.Requests().size(), 2);
    EXPECT_EQ(chooser.Requests()[0].Filter, "Export Lob Task (*.elt)|*.elt");
    EXPECT_EQ(chooser.Requests()[1].Filter, "Import Lob Task (*.ilt)|*.ilt");

    // Opening by path skips the chooser. The file's extension alone picks which dialog is shown.
    EXPECT_EQ(folderOf("deSaveTo", [&] { form.FormManager().OpenFile(Out.File("out.elt")); }),
              Out.Path());
    EXPECT_EQ(folderOf("edtLoadFolder", [&] { form.FormManager().OpenFile(Out.File("in.ilt")); }),
              Out.Path());
  });
  EXPECT_TRUE(guitest::Reports().isEmpty()) << guitest::Reports().join('\n').toStdString();
}

// A task whose table another session holds locked: loading it waits for the
// table's columns, and the main window's Stop ends that wait as the user's
// own act: no report, and no dialog shown half filled.
TEST_F(MainFormDialogsTest, AStopWhileATaskLoadsEndsItQuietly) {
  TLobExportSession task;
  task.Schema = Schema();
  task.Table = "docs";
  task.LobField = "data";
  task.UnloadFolder = Out.Path();
  task.SaveToFile(Out.File("locked.elt"));
  PgAdmin locker;

  guitest::RunGui([&](TPGQuenby &) {
    TMainForm form;
    LogOnAndSelectDocs(form);
    // The lock is taken only after logon and the schema pick, so neither of them waits on it.
    locker.Exec("BEGIN");
    locker.Exec("LOCK TABLE " + Schema() + ".docs IN ACCESS EXCLUSIVE MODE");
    QAction *stop = form.Action("actStop");
    ASSERT_NE(stop, nullptr);
    bool stopped = false;
    QTimer poll;
    // Stop is enabled only while something waits, so the first time it is seen enabled is the load
    // waiting on the lock. The flag makes sure it is pressed only once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!stopped && stop->isEnabled()) {
        stopped = true;
        drive::Trigger(stop);
      }
    });
    poll.start(50);
    int shown = 0;
    const auto dialog = drive::OnModal<TLobExportForm>([&](TLobExportForm &d) {
      ++shown;
      d.reject();
    });
    TFileDialogRecorder chooser;
    chooser.Answer(Out.File("locked.elt"));
    // The trigger returns only after the load ended. The timer stops and the lock is released only
    // then.
    drive::Trigger(form.Action("actOpenExportTask"));
    poll.stop();
    locker.Exec("ROLLBACK");

    EXPECT_TRUE(stopped) << "the load never waited";
    // The stopped load shows no dialog, and the session stays logged on.
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(form.LoggedOn());
  });
  EXPECT_TRUE(guitest::Reports().isEmpty()) << guitest::Reports().join('\n').toStdString();
}
