/*
 * Owns the recent-task store, kept in the application's config folder with at most five files per
 * extension. For as long as the manager lives, task sessions reach that store through a callback
 * that is registered on construction and removed on destruction. Each dialog step works through a
 * fresh TSessionSaver over the given session.
 */
#include "tasks/SessionManager.h"

#include "app/Quenby.h"
#include "app/Settings.h"
#include "conversion/sessions/TaskSession.h"
#include "tasks/SessionSaver.h"

#include <QFileInfo>

namespace {

const int MaxTasksPerExtension = 5;

} // namespace

TSessionManager::TSessionManager()
    : FTaskFileStore(std::make_unique<TMRUListFileStore>(
          GetAppConfigFolder() + QStringLiteral("saved_tasks.txt"), MaxTasksPerExtension)) {
  // Task sessions live below this layer; they find the store through the
  // application object for as long as a session manager exists.
  TTaskSession::SetRecentStoreSource([]() -> TMRUListFileStore * {
    // A lookup that throws EQuenbyError gives the session a null store rather than an exception.
    try {
      TSessionManager *manager = TQuenby::Instance().SessionManager();
      return manager ? manager->TaskFileStore() : nullptr;
    } catch (const EQuenbyError &) {
      return nullptr;
    }
  });
}

TSessionManager::~TSessionManager() {
  TTaskSession::SetRecentStoreSource(nullptr);
}

bool TSessionManager::AskSaveSession(TTaskSession &session) {
  TSessionSaver saver(session);
  return saver.AskAndSave();
}

void TSessionManager::SaveSession(TTaskSession &session) {
  TSessionSaver saver(session);
  saver.RunSaveDialog();
  if (saver.MakeBatch() && QFileInfo::exists(session.FileName()) &&
      TSessionSaver::Hooks().ShowBatchFileDialog)
    TSessionSaver::Hooks().ShowBatchFileDialog(session.FileName());
}
