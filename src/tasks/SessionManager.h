#pragma once
// The application-wide keeper of saved tasks: it owns the recent-task store
// ("saved_tasks.txt", at most five task files of each extension) that every
// task session adds its file to when it is loaded or saved, and the two steps
// the export and import dialogs take with their task: the question whether to
// save a changed task, and the save through the save-task dialog.

#include "db/MRUListFileStore.h"

#include <memory>

class TLogonBatchFileCreator;
class TTaskSession;

class TSessionManager {
public:
  TSessionManager();
  ~TSessionManager();

  TMRUListFileStore *TaskFileStore() const { return FTaskFileStore.get(); }
  TLogonBatchFileCreator *BatchFileCreator() const { return FBatchFileCreator; }
  void SetBatchFileCreator(TLogonBatchFileCreator *creator) { FBatchFileCreator = creator; }

  // True when the caller should save the task now: it holds something,
  // differs from its file, and the user answered Yes.
  bool AskSaveSession(TTaskSession &session);
  // The save-task dialog, then, when the user asked for one and the task
  // file exists, the batch-file dialog for it.
  void SaveSession(TTaskSession &session);

private:
  std::unique_ptr<TMRUListFileStore> FTaskFileStore;
  TLogonBatchFileCreator *FBatchFileCreator = nullptr;
};
