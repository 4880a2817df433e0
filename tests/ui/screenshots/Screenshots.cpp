// Renders the program's windows, filled with the sandbox server's data, into
// PNG pictures for the README: pgq_screenshots <folder>. The server comes from
// PGQ_TEST_*; scripts/screenshots.sh starts one and runs this on the
// offscreen platform. Each window is driven through its controls as a user
// would; add new windows as they come.

#include "app/LogModules.h"
#include "tasks/PGQuenby.h"
#include "ui/CreateTableDlg.h"
#include "ui/MainForm.h"
#include "ui/PostgresLogonForm.h"
#include "ui/StringGrid.h"
#include "ui/WindowHooks.h"
#include "ui/toolkit/QuenbyApplication.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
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
  ShootTableWindows(form);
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
  RegisterWindowHooks();
  TApp::Hooks().RunGui = [](TApp &app) {
    Shoot(app);
    return int(ExitOk);
  };
  const auto app = TQuenby::Create<TPGQuenby>(QStringList{"PGQuenby"});
  const int status = app->Run();
  return status == ExitOk && Failures == 0 ? 0 : 1;
}
