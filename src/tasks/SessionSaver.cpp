/*
 * Implements the saver's question and save dialog through the hooks the window layer registers;
 * without a hook the question answers No and the dialog step saves nothing.
 */
#include "tasks/SessionSaver.h"

#include "conversion/sessions/TaskSession.h"

TSessionSaver::THooks &TSessionSaver::Hooks() {
  static THooks hooks;
  return hooks;
}

bool TSessionSaver::AskAndSave() {
  return !Session.IsEmpty() && Session.IsChanged() && AskSave();
}

bool TSessionSaver::AskSave() {
  if (!Hooks().ConfirmYesNo)
    return false;
  return Hooks().ConfirmYesNo(QStringLiteral("Save changed session now?\r\n") +
                              Session.GetDescription());
}

void TSessionSaver::RunSaveDialog() {
  // Reset first, so a missing hook or a cancelled dialog never leaves MakeBatch true from an
  // earlier call.
  FMakeBatch = false;
  if (!Hooks().RunSaveDialog)
    return;
  TSaveRequest request;
  request.FileName = Session.FileName();
  request.Filter = Session.FileFilter();
  request.DefaultExt = Session.FileExt();
  QString description = Session.GetDescription();
  // The dialog title is one line, so each CR LF of the description becomes two spaces.
  description.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
  request.Description = QStringLiteral("Save Session (") + description + QStringLiteral(")");
  const TSaveAnswer answer = Hooks().RunSaveDialog(request);
  if (answer.Saved)
    Session.SaveToFile(answer.FileName);
  FMakeBatch = answer.Saved && answer.MakeBatch;
}
