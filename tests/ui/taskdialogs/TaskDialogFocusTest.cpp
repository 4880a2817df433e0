// Tab through the export, import and merge dialogs as a keyboard user does:
// from the first control the focus walks the settings in their order and
// reaches the buttons, and no box takes a Tab as a character on the way.

#include "ui/DialogFixture.h"

#include "ui/taskdialogs/LobExportForm.h"
#include "ui/taskdialogs/LobImportForm.h"
#include "ui/taskdialogs/LobMergeForm.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

using namespace dialogs;

namespace {

// A control's name as a test speaks of it: its own objectName, with its
// owner's first for the parts of a file or folder box ("deSaveTo/Edit").
QString ControlName(const QWidget *widget, const QWidget *form) {
  QStringList names;
  for (const QWidget *w = widget; w && w != form && names.size() < 2; w = w->parentWidget()) {
    if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
      names.prepend(w->objectName());
  }
  if (names.size() == 2 && names.last() != "Edit" && names.last() != "BrowseButton")
    names.removeFirst();
  return names.join('/');
}

// The text of every box of the form, to show that Tab typed nothing.
QStringList Texts(const QWidget *form) {
  QStringList texts;
  for (const QLineEdit *edit : form->findChildren<QLineEdit *>())
    texts << edit->text();
  for (const QPlainTextEdit *memo : form->findChildren<QPlainTextEdit *>())
    texts << memo->toPlainText();
  return texts;
}

class TaskDialogFocusTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    Exec(QString("CREATE TABLE %1 (id bigint, name varchar(20), data bytea)")
             .arg(Qualified("docs")));
  }

  // Focus on the control, then Tab until the focus comes back to it (or
  // stays, or leaves the form): the controls in the order it visited them.
  static QStringList TabChain(QDialog &form, QWidget *start) {
    form.show();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    start->setFocus(Qt::TabFocusReason);
    QStringList chain{ControlName(QApplication::focusWidget(), &form)};
    const QStringList texts = Texts(&form);
    for (int step = 0; step < 80; ++step) {
      QWidget *from = QApplication::focusWidget();
      QTest::keyClick(from, Qt::Key_Tab);
      QWidget *focus = QApplication::focusWidget();
      if (!focus || focus->window() != &form || focus == start || focus == from)
        break;
      chain << ControlName(focus, &form);
    }
    EXPECT_EQ(Texts(&form), texts) << "Tab typed into a box";
    return chain;
  }
};

} // namespace

TEST_F(TaskDialogFocusTest, ExportDialogTabsFromFromToTheButtons) {
  TLobExportForm form;
  form.InitForm();
  EXPECT_EQ(TabChain(form, drive::Find<TRadioGroup>(&form, "rgFromType")->Button(0)),
            QStringList({"rgFromType_0",
                         "cbbSchema",
                         "cbTable",
                         "memWhere",
                         "cbLobField",
                         "btnShowLob",
                         "rgName_0",
                         "cbNameField",
                         "rgExt_0",
                         "cbExtField",
                         "edtExt",
                         "deSaveTo/Edit",
                         "deSaveTo/BrowseButton",
                         "rgSubFolders_0",
                         "seSubCount",
                         "cbSubFolderField",
                         "btnExport",
                         "btnSave",
                         "btnHelp",
                         "pgcOutput"}));
}

TEST_F(TaskDialogFocusTest, ImportDialogTabsFromSchemaToTheButtons) {
  TLobImportForm form;
  form.InitForm();
  EXPECT_EQ(TabChain(form, drive::Find<QWidget>(&form, "cbbSchema")),
            QStringList({"cbbSchema", "cbTable", "cbLobField", "edtLoadFolder/Edit",
                         "edtLoadFolder/BrowseButton", "chkIncludeSubFolder", "cbNameField",
                         "chkIncludeNameExt", "rgExt_0", "rgImportType_0", "chkMoreOptions",
                         "btnImport", "btnSave", "btnHelp", "pgcOutput"}));
}

TEST_F(TaskDialogFocusTest, MergeDialogTabsFromSchemaToTheButtons) {
  TLobMergeForm form;
  form.InitForm();
  EXPECT_EQ(TabChain(form, drive::Find<QWidget>(&form, "cbbSchema")),
            QStringList({"cbbSchema", "cbTable", "cbLobField", "memWhere", "edtSaveFile/Edit",
                         "edtSaveFile/BrowseButton", "btnSave", "pgcOutput"}));
}
