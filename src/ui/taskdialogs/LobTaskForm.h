#pragma once
// The base of the export and import dialogs, which keep their options in a
// task session: a run through the session's executor, saving and loading the
// task file, the question whether to save a changed task as the dialog
// closes, and the help page.

#include "ui/taskdialogs/LobRunForm.h"

#include <QSize>
#include <memory>

class QPushButton;
class TSessionExecutor;
class TSessionManager;
class TTaskSession;

// What tells the export and import dialogs apart outside their settings: the
// dialog's name and caption, its run button, its help page on the program's
// web host and the least size it opens at.
struct TTaskFormLook {
  const char *Name;
  const char *Caption;
  const char *RunName;
  const char *RunCaption;
  const char *HelpPath;
  QSize MinimumSize;
};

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
  // A fixed-size dialog named and captioned by look.
  TLobTaskForm(QWidget *parent, const TTaskFormLook &look);

  virtual TTaskSession &TaskSession() const = 0;
  virtual TSessionExecutor &TaskExecutor() const = 0;

  // The row of "Export"/"Import", "Stop", "Save Task" and "Help".
  QWidget *CreateButtons();
  // The settings, disabled while a run goes on.
  void SetSettingsPanel(QWidget *panel);
  // Lays the dialog out: the settings and the button row above the output
  // pages, and binds the executor to the task and the progress display.
  void BuildTaskLayout(QWidget *settings);
  // One run, when the options pass their checks.
  void RunTask();

  void StopRun() override;
  void CloseQuery() override;

  static TSessionManager &SessionManager();

  QPushButton *btnRun = nullptr;
  QPushButton *btnStop = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnHelp = nullptr;

private:
  TTaskFormLook FLook;
};

// The export and import dialogs over their kinds of session and executor:
// owns one of each for the base to run, save and load, and opens the dialog
// TForm modally. The members are defined in LobSessionForm.h, which the
// dialog's source file includes and instantiates.
template <class TForm, class TSession, class TExecutor>
class TLobSessionForm : public TLobTaskForm {
public:
  ~TLobSessionForm() override;

  // The modal dialog preset with the tree's schema and table (either may be
  // empty), shown and freed.
  static void Execute(const QString &schema, const QString &table);
  // The modal dialog loaded from a task file of its kind, shown and freed.
  static void ExecuteTask(const QString &fileName);

  TSession &Session() const { return *FSession; }
  TExecutor &Executor() const { return *FExecutor; }

protected:
  TLobSessionForm(QWidget *parent, const TTaskFormLook &look);

  TTaskSession &TaskSession() const override;
  TSessionExecutor &TaskExecutor() const override;

private:
  std::unique_ptr<TSession> FSession;
  std::unique_ptr<TExecutor> FExecutor;
};
