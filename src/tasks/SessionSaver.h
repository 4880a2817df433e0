#pragma once
// The short-lived worker behind the two steps the export and import dialogs
// take with their task: asking, as a dialog closes, whether a changed task
// should be saved, and saving it through the save-task dialog. The question
// and the dialog are windows, so the window layer registers them as hooks;
// without them (a command-line run) nobody is asked and nothing is saved.

#include <QString>
#include <functional>

class TTaskSession;

class TSessionSaver {
public:
  // What the save-task dialog is opened with.
  struct TSaveRequest {
    QString FileName;
    QString Filter;
    QString DefaultExt;
    QString Description;
  };
  // How the user left it: FileName is the completed, validated name.
  struct TSaveAnswer {
    bool Saved = false;
    bool MakeBatch = false;
    QString FileName;
  };
  // What the window layer registers at start-up.
  struct THooks {
    // A Yes/No question; true on Yes.
    std::function<bool(const QString &question)> ConfirmYesNo;
    std::function<TSaveAnswer(const TSaveRequest &request)> RunSaveDialog;
    // Opens the batch-file dialog for a saved task file.
    std::function<void(const QString &taskFile)> ShowBatchFileDialog;
  };
  static THooks &Hooks();

  // Borrowed.
  explicit TSessionSaver(TTaskSession &session) : Session(session) {}

  // True when the task holds something, differs from its file and the user
  // wants it saved; the checks stop at the first false.
  bool AskAndSave();
  // "Save changed session now?" CR LF and the task's description; true on Yes.
  bool AskSave();
  // Shows the save-task dialog and saves the task under the name it returns.
  void RunSaveDialog();
  // The user left the save dialog with "Save && Make Batch File".
  bool MakeBatch() const { return FMakeBatch; }

private:
  TTaskSession &Session;
  bool FMakeBatch = false;
};
