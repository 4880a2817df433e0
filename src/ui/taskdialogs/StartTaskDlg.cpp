/*
 * Builds the start page and ties each of its choices to a command of TStartTaskCommands. The four
 * link labels and every recent-task menu item go through RunAndClose, which runs the command and
 * then accepts the page. FillRecentTasks splits the paths of the session manager's task-file store
 * into the import menu and the export menu by their extension group. The "Do not show on start"
 * box mirrors the ShowTaskListOnLaunch setting, inverted, and writes it back on each click.
 */
#include "ui/taskdialogs/StartTaskDlg.h"

#include "app/Quenby.h"
#include "app/Settings.h"
#include "db/MRUListFileStore.h"
#include "db/NameValueList.h"
#include "tasks/SessionManager.h"
#include "ui/toolkit/ControlUtils.h"
#include "ui/toolkit/LinkLabel.h"
#include "ui/toolkit/SlotGuard.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *Heading(const QString &text, const QString &name, QWidget *parent) {
  auto *label = Named(new QLabel(text, parent), name);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

// InstantPopup opens the menu as soon as the arrow is pressed.
QToolButton *DropDown(QMenu *menu, const QString &name, QWidget *parent) {
  auto *button = Named(new QToolButton(parent), name);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setArrowType(Qt::DownArrow);
  return button;
}

} // namespace

bool ReadShowTaskListOnLaunch() {
  // A missing or unreadable value counts as true, so the page shows until the user turns it off.
  return TNameValueList::TextToBool(ReadAppSetting(QLatin1String(ShowTaskListOnLaunchKey)), true);
}

TStartTaskDlg::TStartTaskDlg(TStartTaskCommands commands, QWidget *parent)
    : QDialog(parent), Commands(std::move(commands)) {
  setObjectName(QStringLiteral("StartTaskDlg"));
  setWindowTitle(QStringLiteral("Start a task - PGQuenby"));
  auto *frame = Named(new QFrame(this), "pnlTasks");
  frame->setFrameShape(QFrame::StyledPanel);
  lbl2 = Heading(QStringLiteral("Start New Task"), QStringLiteral("lbl2"), frame);
  alblNewImportLob =
      Named(new TLinkLabel(QStringLiteral("Import LOB From Files"), frame), "alblNewImportLob");
  alblNewExportLob =
      Named(new TLinkLabel(QStringLiteral("Export LOB To Files"), frame), "alblNewExportLob");
  lbl3 = Heading(QStringLiteral("Load Saved Task"), QStringLiteral("lbl3"), frame);
  alblLoadImportTask =
      Named(new TLinkLabel(QStringLiteral("Import LOB From Files"), frame), "alblLoadImportTask");
  alblLoadExportTask =
      Named(new TLinkLabel(QStringLiteral("Export LOB To Files"), frame), "alblLoadExportTask");
  pmImportTasks = Named(new QMenu(this), "pmImportTasks");
  pmExportTasks = Named(new QMenu(this), "pmExportTasks");
  cbbImportTasks = DropDown(pmImportTasks, QStringLiteral("cbbImportTasks"), frame);
  cbbExportTasks = DropDown(pmExportTasks, QStringLiteral("cbbExportTasks"), frame);

  auto *grid = new QGridLayout(frame);
  grid->addWidget(lbl2, 0, 0, 1, 2);
  grid->addWidget(alblNewImportLob, 1, 0);
  grid->addWidget(alblNewExportLob, 2, 0);
  grid->addWidget(lbl3, 3, 0, 1, 2);
  grid->addWidget(alblLoadImportTask, 4, 0);
  grid->addWidget(cbbImportTasks, 4, 1);
  grid->addWidget(alblLoadExportTask, 5, 0);
  grid->addWidget(cbbExportTasks, 5, 1);
  // The stretching column and row take the spare room, keeping the links packed at the top left.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(6, 1);

  chkNotShow = Named(new QCheckBox(QStringLiteral("Do not show on start"), this), "chkNotShow");
  btnClose = Named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(chkNotShow);
  bottom->addStretch();
  bottom->addWidget(btnClose);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addLayout(bottom);
  resize(342, 345);

  // Runs after Commands is set and the menus exist, since it copies the openers from Commands into
  // each item.
  FillRecentTasks();
  // setChecked emits no clicked signal, so loading the setting writes nothing back.
  chkNotShow->setChecked(!ReadShowTaskListOnLaunch());

  // Each connection holds its own copy of the command.
  const auto link = [this](TLinkLabel *label, const std::function<void()> &command) {
    connect(label, &TLinkLabel::Clicked, this, Guarded([this, command] { RunAndClose(command); }));
  };
  link(alblNewImportLob, Commands.NewImportLob);
  link(alblNewExportLob, Commands.NewExportLob);
  link(alblLoadImportTask, Commands.LoadImportTask);
  link(alblLoadExportTask, Commands.LoadExportTask);
  // Written at once on every click, "0" when checked and "-1" when not, without waiting for Close.
  connect(chkNotShow, &QCheckBox::clicked, this, Guarded([](bool checked) {
            WriteAppSetting(QLatin1String(ShowTaskListOnLaunchKey),
                            checked ? QStringLiteral("0") : QStringLiteral("-1"));
          }));
  connect(btnClose, &QPushButton::clicked, this, Guarded([this] { accept(); }));
}

void TStartTaskDlg::FillRecentTasks() {
  // Emptied first so a repeated fill does not duplicate items.
  pmImportTasks->clear();
  pmExportTasks->clear();
  TSessionManager *manager = TQuenby::Instance().SessionManager();
  // Without a session manager both menus stay empty.
  if (!manager)
    return;
  const struct {
    QString ext;
    QMenu *menu;
    std::function<void(const QString &)> open;
  } kinds[] = {
      {QStringLiteral(".ilt"), pmImportTasks, Commands.OpenImportTaskFile},
      {QStringLiteral(".elt"), pmExportTasks, Commands.OpenExportTaskFile},
  };
  // Items keep the store's order; a path whose extension group is neither ".ilt" nor ".elt" is
  // left out.
  for (const QString &path : manager->TaskFileStore()->Items()) {
    for (const auto &kind : kinds) {
      if (TMRUListFileStore::ExtensionGroup(path) != kind.ext)
        continue;
      // A "&" in a path is text, not the mark of a shortcut key.
      QAction *item = kind.menu->addAction(QString(path).replace(u'&', QStringLiteral("&&")));
      // Copied out of the table, which goes away when this function returns, so the slot does not
      // refer to it.
      const auto open = kind.open;
      // The path is captured unescaped, so the opener gets the real file name and not the menu
      // text.
      connect(item, &QAction::triggered, this, Guarded([this, open, path] {
                RunAndClose([open, path] {
                  // A missing opener still closes the page.
                  if (open)
                    open(path);
                });
              }));
    }
  }
}

void TStartTaskDlg::RunAndClose(const std::function<void()> &command) {
  // The command runs first, so a dialog it opens is finished before the page closes; a missing
  // command only closes the page.
  if (command)
    command();
  accept();
}
