#pragma once
// How the main window opens its small dialogs: the about box, the start page
// (on demand, or once after the logon at start unless the user turned it
// off) and the update checks.

#include "ui/taskdialogs/StartTaskDlg.h"

class TDialogFactory {
public:
  explicit TDialogFactory(TStartTaskCommands commands = {});

  void ShowAbout();
  void ShowStartTask();
  // The start page once per factory, and only while "ShowTaskListOnLaunch"
  // is on.
  void ShowStartTaskOnLaunch();
  void CheckUpdate();
  void AutoCheckUpdate();

  bool StartTaskShown() const { return FStartTaskShown; }
  void SetStartTaskCommands(TStartTaskCommands commands) { Commands = std::move(commands); }

private:
  TStartTaskCommands Commands;
  bool FStartTaskShown = false;
};
