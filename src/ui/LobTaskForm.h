#pragma once
// The base of the export and import dialogs, which keep their options in a
// task session: a run through the session's executor, saving and loading the
// task file, the question whether to save a changed task as the dialog
// closes, and the help page.

#include "ui/LobRunForm.h"

class QPushButton;
class TSessionExecutor;
class TSessionManager;
class TTaskSession;

class TLobTaskForm : public TLobRunForm {
  Q_OBJECT
public:
  // Reads the task file into the session, then shows it in the controls. A
  // setting a control cannot show raises, and loading stops there.
  void LoadTask(const QString &fileName);
  // The controls into the session, then the save-task dialog.
  void SaveTask();

  virtual void FormToSession() = 0;
  virtual void SessionToForm() = 0;
  virtual bool ValidateOptions() = 0;

protected:
  explicit TLobTaskForm(QWidget *parent = nullptr);

  virtual TTaskSession &TaskSession() const = 0;
  virtual TSessionExecutor &TaskExecutor() const = 0;

  // The row of "Export"/"Import", "Stop", "Save Task" and "Help"; the help
  // page is at helpPath on the program's web host.
  QWidget *CreateButtons(const QString &runName, const QString &runCaption,
                         const QString &helpPath);
  // The settings, disabled while a run goes on.
  void SetSettingsPanel(QWidget *panel);
  // Lays the dialog out: the settings and the button row above the output
  // pages, and binds the executor to the task and the progress display.
  void BuildTaskLayout(QWidget *settings, const QString &runName, const QString &runCaption,
                       const QString &helpPath, QSize minimumSize);
  // One run, when the options pass their checks.
  void RunTask();

  void StopRun() override;
  void CloseQuery() override;

  static TSessionManager &SessionManager();

  QPushButton *btnRun = nullptr;
  QPushButton *btnStop = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnHelp = nullptr;
};
