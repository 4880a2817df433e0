// Renders the program's windows, filled with the sandbox server's data, into
// PNG pictures for the README: pgq_screenshots <folder>. The server comes from
// PGQ_TEST_*; scripts/screenshots.sh starts one and runs this on the
// offscreen platform. Each window is driven through its controls as a user
// would; add new windows as they come.

#include "app/LogModules.h"
#include "app/Quenby.h"
#include "app/Settings.h"
#include "db/DBConnection.h"
#include "db/DBObjectFactory.h"
#include "tasks/BatchFileCreator.h"
#include "tasks/PGQuenby.h"
#include "ui/dialogs/AboutBoxDialog.h"
#include "ui/dialogs/DialogFactory.h"
#include "ui/dialogs/ExceptionReportDlg.h"
#include "ui/dialogs/NotifyUpdateDlg.h"
#include "ui/dialogs/UpdateChecker.h"
#include "ui/frame/MainForm.h"
#include "ui/frame/WindowHooks.h"
#include "ui/logon/PostgresLogonForm.h"
#include "ui/sql/SqlForm.h"
#include "ui/tabledesign/CreateTableDlg.h"
#include "ui/tabledesign/StringGrid.h"
#include "ui/taskdialogs/LobExportForm.h"
#include "ui/taskdialogs/LobImportForm.h"
#include "ui/taskdialogs/LobMergeForm.h"
#include "ui/taskdialogs/SimpleBatchFileCreateDlg.h"
#include "ui/taskdialogs/StartTaskDlg.h"
#include "ui/toolkit/FileNameEdit.h"
#include "ui/toolkit/FolderEdit.h"
#include "ui/toolkit/QuenbyApplication.h"
#include "ui/toolkit/RadioGroup.h"
#include "ui/viewers/FieldEditor.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>
#include <functional>

namespace {

QString OutputFolder;
int Failures = 0;

void Save(QWidget &window, const QString &name) {
  const QString file = QDir(OutputFolder).filePath(name);
  if (!window.grab().save(file, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    ++Failures;
    return;
  }
  std::printf("%s\n", qPrintable(file));
}

// Runs act on the next modal window of type T once its modal loop runs.
template <typename T> void OnModal(const std::function<void(T &)> &act) {
  auto *timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(*dialog);
    }
  });
  timer->start();
}

// Saves the next modal window of type T, then closes it.
template <class T> void SaveModal(const QString &name) {
  OnModal<T>([name](T &dialog) {
    QCoreApplication::processEvents();
    Save(dialog, name);
    dialog.reject();
  });
}

// The error report, over a picture of the main window.
void ShootExceptionReport(TMainForm &form) {
  QTemporaryDir folder;
  const QString picture = folder.filePath("screenshot.jpg");
  form.grab().save(picture, "JPG", 70);
  TExceptionReportDlg report;
  report.SetMessage("Cannot create file \"/srv/dump/x.bin\": No space left on device.");
  report.SetScreenshotFile(picture);
  report.Prepare();
  report.show();
  QCoreApplication::processEvents();
  Save(report, "exception-report.png");
}

// The batch-file dialog for a saved task, the about box and the update notice.
void ShootSmallDialogs(TMainForm &form) {
  SaveModal<TSimpleBatchFileCreateDlg>("batch-file-dialog.png");
  TQuenby::Instance().BatchFileCreator()->ShowDialogForSession("/srv/jobs/nightly-documents.elt");
  SaveModal<TAboutBoxDialog>("about-box.png");
  form.DialogFactory().ShowAbout();
  TUpdateChecker::Instance().LatestVersion = "2.7";
  SaveModal<TNotifyUpdateDlg>("update-notice.png");
  TNotifyUpdateDlg notice;
  notice.ShowUpdateAvailable();
}

void SetText(QWidget &root, const char *name, const QString &text) {
  root.findChild<QLineEdit *>(name)->setText(text);
}

void FillLogon(TPostgresLogonForm &dialog) {
  SetText(dialog, "edServer", qEnvironmentVariable("PGQ_TEST_HOST"));
  SetText(dialog, "edtPort", qEnvironmentVariable("PGQ_TEST_PORT"));
  SetText(dialog, "edUsername", qEnvironmentVariable("PGQ_TEST_USER"));
  SetText(dialog, "edPassword", qEnvironmentVariable("PGQ_TEST_PASSWORD"));
  dialog.findChild<QComboBox *>("cbbDatabase")->setEditText(qEnvironmentVariable("PGQ_TEST_DB"));
}

void WaitFor(const std::function<bool()> &condition) {
  QElapsedTimer clock;
  clock.start();
  while (!condition() && clock.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The field editor on a picture, a JSON text and a binary value of the demo
// table, each on the page it opens on, and on bytes that are no UTF-8 text
// shown on the Text page, which shows them read-only.
void ShootFieldEditor(QWidget &owner) {
  TPgDataSet data(TQuenby::Instance().DBObjectFactory()->GetConnection().Pg());
  data.Open("select id, name, content, body from demo.documents order by id");
  TBlobFieldEditor editor(&owner);
  const struct {
    qint64 Row;
    const char *Field;
    const char *File;
    const char *Button;
    const char *Page; // none: the page the value opens on
  } shots[] = {
      {0, "content", "field-editor-image.png", "btnFitHeight", nullptr},
      {2, "body", "field-editor-json.png", nullptr, nullptr},
      {5, "content", "field-editor-hex.png", nullptr, nullptr},
      {6, "content", "field-editor-text-read-only.png", nullptr, "Text"},
  };
  for (const auto &shot : shots) {
    QTimer::singleShot(0, [&] {
      TFieldEditForm &form = *editor.EditForm();
      if (shot.Button)
        form.findChild<QAbstractButton *>(shot.Button)->click();
      QTabWidget *pages = form.PageControl();
      for (int i = 0; shot.Page && i < pages->count(); ++i)
        if (pages->tabText(i) == shot.Page)
          pages->setCurrentIndex(i);
      QCoreApplication::processEvents();
      Save(form, shot.File);
      form.reject();
    });
    EditCell(editor, data, shot.Row, data.FieldIndex(shot.Field), false);
  }
}

void SelectFirstTable(TMainForm &form) {
  auto *tree = form.findChild<QTreeWidget *>("tvDB");
  tree->expandAll();
  if (QTreeWidgetItem *tables = tree->topLevelItem(0)->child(0); tables && tables->childCount())
    tree->setCurrentItem(tables->child(0));
  QCoreApplication::processEvents();
}

// A new table as a user would have entered it: a key, a bytea column, a
// default and an index.
void FillDesign(TCreateTableDlg &dialog) {
  dialog.findChild<QLineEdit *>("edtTableName")->setText("attachments");
  auto *columns = dialog.findChild<TStringGrid *>("grdColumns");
  const char *const rows[][5] = {{"id", "integer", "", "1", "1"},
                                 {"file_name", "varchar(255)", "", "1", "0"},
                                 {"content", "bytea", "", "0", "0"},
                                 {"added", "timestamp", "now", "0", "0"}};
  for (const auto &row : rows) {
    dialog.findChild<QToolButton *>("btnInsertColumn")->click();
    for (int column = 0; column < 5; ++column)
      columns->SetCell(column, columns->currentRow(), QString::fromLatin1(row[column]));
  }
  auto *indexes = dialog.findChild<TStringGrid *>("grdIndexes");
  dialog.findChild<QToolButton *>("btnInsertIndex")->click();
  indexes->SetCell(0, 0, "ix_file_name");
  indexes->SetCell(1, 0, "file_name");
  indexes->SetCell(2, 0, "NON_UNIQUE");
}

// The create-table dialog with a design filled in, and the structure of the
// table selected in the tree.
void ShootTableWindows(TMainForm &form) {
  auto *popup = form.findChild<QMenu *>("pmTree");
  OnModal<TCreateTableDlg>([](TCreateTableDlg &dialog) {
    FillDesign(dialog);
    Save(dialog, "create-table-dialog.png");
    dialog.findChild<QPushButton *>("CancelBtn")->click();
  });
  popup->findChild<QAction *>("CreateTableItem")->trigger();
  // The tree reloaded its tables after the dialog: choose the table again.
  SelectFirstTable(form);
  OnModal<TCreateTableDlg>([](TCreateTableDlg &dialog) {
    Save(dialog, "table-structure.png");
    dialog.findChild<QPushButton *>("OKBtn")->click();
  });
  popup->findChild<QAction *>("ViewTableStructItem")->trigger();
}

void Shoot(TApp &) {
  TMainForm form;
  form.resize(900, 600);
  SaveModal<TStartTaskDlg>("start-task-dialog.png");
  OnModal<TPostgresLogonForm>([](TPostgresLogonForm &dialog) {
    FillLogon(dialog);
    Save(dialog, "logon-dialog.png");
    dialog.findChild<QPushButton *>("btnConnect")->click();
  });
  form.show();
  WaitFor([&] { return form.LoggedOn(); });
  if (!form.LoggedOn()) {
    std::fprintf(stderr, "the logon failed\n");
    ++Failures;
    return;
  }
  auto *schemas = form.findChild<QComboBox *>("cbbSchema");
  const int demo = schemas->findText("demo");
  if (demo >= 0) {
    schemas->setCurrentIndex(demo);
    emit schemas->activated(demo);
  }
  SelectFirstTable(form);
  Save(form, "main-window.png");

  // The selected table's rows in a query window, as "View/Edit Data" opens it.
  form.Action("actEditData")->trigger();
  QCoreApplication::processEvents();
  if (!form.findChild<TSqlForm *>()) {
    std::fprintf(stderr, "no query window opened\n");
    ++Failures;
    return;
  }
  Save(form, "sql-window.png");
  ShootFieldEditor(form);

  ShootTableWindows(form);
  ShootSmallDialogs(form);
  ShootExceptionReport(form);
}

void Pick(QWidget &root, const char *name, const QString &text) {
  auto *combo = root.findChild<QComboBox *>(name);
  const int index = combo->findText(text);
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

void Choose(QWidget &root, const char *group, int index) {
  root.findChild<TRadioGroup *>(group)->Button(index)->click();
}

void Click(QWidget &root, const char *name) {
  root.findChild<QPushButton *>(name)->click();
}

// The export, import and merge dialogs on the demo table, each filled in and
// pictured after its run: the images and texts exported to a folder, that
// folder imported into the second table, the texts merged into one file.
void ShootDialogs() {
  QTemporaryDir work;
  const QString files = QDir(work.path()).filePath("documents");
  QDir().mkpath(files);

  TLobExportForm exportForm;
  exportForm.InitForm();
  exportForm.SelectTable("demo", "documents");
  Pick(exportForm, "cbLobField", "content");
  Choose(exportForm, "rgName", 0);
  Pick(exportForm, "cbNameField", "name");
  Choose(exportForm, "rgExt", 0);
  Pick(exportForm, "cbExtField", "ext");
  exportForm.findChild<TFolderEdit *>("deSaveTo")->SetText(files);
  exportForm.show();
  Click(exportForm, "btnExport");
  Save(exportForm, "export-dialog.png");

  TLobImportForm importForm;
  importForm.InitForm();
  importForm.SelectTable("demo", "imported");
  Pick(importForm, "cbLobField", "content");
  Pick(importForm, "cbNameField", "name");
  importForm.findChild<TFolderEdit *>("edtLoadFolder")->SetText(files);
  importForm.findChild<QCheckBox *>("chkIncludeNameExt")->setChecked(true);
  importForm.show();
  Click(importForm, "btnImport");
  Save(importForm, "import-dialog.png");

  TLobMergeForm mergeForm;
  mergeForm.InitForm();
  Pick(mergeForm, "cbbSchema", "demo");
  Pick(mergeForm, "cbTable", "documents");
  Pick(mergeForm, "cbLobField", "body");
  mergeForm.findChild<TFileNameEdit *>("edtSaveFile")
      ->SetText(QDir(work.path()).filePath("texts.txt"));
  mergeForm.show();
  Click(mergeForm, "btnSave");
  Save(mergeForm, "merge-dialog.png");
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pgq_screenshots <folder>\n");
    return 1;
  }
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  TQuenbyApplication qtApp(argc, argv);
  QCoreApplication::setApplicationName("PGQuenby");
  OutputFolder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(OutputFolder);
  const TLogModulesScope logging;
  // The pictures show no answer of the real web service.
  WriteAppSetting("NotNotifyUpdate", "-1");
  RegisterWindowHooks();
  TApp::Hooks().RunGui = [](TApp &app) {
    Shoot(app);
    if (Failures == 0) {
      try {
        ShootDialogs();
      } catch (const std::exception &e) {
        std::fprintf(stderr, "the dialogs: %s\n", e.what());
        ++Failures;
      }
    }
    return int(ExitOk);
  };
  const auto app = TQuenby::Create<TPGQuenby>(QStringList{"PGQuenby"});
  const int status = app->Run();
  return status == ExitOk && Failures == 0 ? 0 : 1;
}
