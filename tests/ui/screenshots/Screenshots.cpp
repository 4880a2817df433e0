// Renders the program's windows, filled with the sandbox server's data, into
// PNG pictures for the README: pgq_screenshots <folder>. The server comes from
// PGQ_TEST_*; scripts/screenshots.sh starts one and runs this on the
// offscreen platform. Each window is driven through its controls as a user
// would; add new windows as they come.

#include "app/LogModules.h"
#include "tasks/PGQuenby.h"
#include "ui/MainForm.h"
#include "ui/PostgresLogonForm.h"
#include "ui/WindowHooks.h"
#include "ui/toolkit/QuenbyApplication.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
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

// Runs act on the logon dialog once its modal loop runs.
void OnLogonDialog(const std::function<void(TPostgresLogonForm &)> &act) {
  auto *timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto *dialog = qobject_cast<TPostgresLogonForm *>(QApplication::activeModalWidget())) {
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

void Shoot(TApp &) {
  TMainForm form;
  form.resize(900, 600);
  OnLogonDialog([](TPostgresLogonForm &dialog) {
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
  auto *tree = form.findChild<QTreeWidget *>("tvDB");
  tree->expandAll();
  if (QTreeWidgetItem *tables = tree->topLevelItem(0)->child(0); tables && tables->childCount())
    tree->setCurrentItem(tables->child(0));
  QCoreApplication::processEvents();
  Save(form, "main-window.png");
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
