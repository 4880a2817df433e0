#pragma once
// The application-wide keeper of saved tasks: it owns the recent-task store
// ("saved_tasks.txt", at most five task files of each extension) that every
// task session adds its file to when it is loaded or saved. The save prompts
// and the save dialog of the windowed program build on it later.

#include "db/MRUListFileStore.h"

#include <memory>

class TLogonBatchFileCreator;

class TSessionManager {
public:
  TSessionManager();
  ~TSessionManager();

  TMRUListFileStore *TaskFileStore() const { return FTaskFileStore.get(); }
  TLogonBatchFileCreator *BatchFileCreator() const { return FBatchFileCreator; }
  void SetBatchFileCreator(TLogonBatchFileCreator *creator) { FBatchFileCreator = creator; }

private:
  std::unique_ptr<TMRUListFileStore> FTaskFileStore;
  TLogonBatchFileCreator *FBatchFileCreator = nullptr;
};
