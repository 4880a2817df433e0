#pragma once
// The start page: a new import or export, a task file to open, or one of the
// recent task files of each kind, and the choice not to show the page at
// start. Each choice runs the main window's command (its own modal dialog)
// and closes this page when that returns.

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TLinkLabel;

// What the start page runs in the main window.
struct TStartTaskCommands {
  std::function<void()> NewImportLob;
  std::function<void()> NewExportLob;
  std::function<void()> LoadImportTask;
  std::function<void()> LoadExportTask;
  std::function<void(const QString &fileName)> OpenImportTaskFile;
  std::function<void(const QString &fileName)> OpenExportTaskFile;
};

class TStartTaskDlg : public QDialog {
  Q_OBJECT
public:
  explicit TStartTaskDlg(TStartTaskCommands commands, QWidget *parent = nullptr);

private:
  void FillRecentTasks();
  // Runs the command, then closes the page.
  void RunAndClose(const std::function<void()> &command);

  TStartTaskCommands Commands;
  QLabel *lbl2;
  TLinkLabel *alblNewImportLob;
  TLinkLabel *alblNewExportLob;
  QLabel *lbl3;
  TLinkLabel *alblLoadImportTask;
  TLinkLabel *alblLoadExportTask;
  QToolButton *cbbImportTasks;
  QToolButton *cbbExportTasks;
  QMenu *pmImportTasks;
  QMenu *pmExportTasks;
  QCheckBox *chkNotShow;
  QPushButton *btnClose;
};

// "ShowTaskListOnLaunch" of conf.ini: true when missing or unreadable.
bool ReadShowTaskListOnLaunch();
inline constexpr char ShowTaskListOnLaunchKey[] = "ShowTaskListOnLaunch";
