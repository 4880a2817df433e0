#pragma once
// Registers the windows that the lower layers open through their hooks: the
// main window and its message loop, the exception report and the error log,
// the report after a task run, the PostgreSQL logon dialog, the SSH host-key
// question, the export, import and merge dialogs, and the save question and
// save-task dialog of the tasks. It also makes every connection made from then
// on wait for a long statement in a local event loop, so that the windows stay
// live and can stop it. Called once at the start of a windowed run, before the
// application object is built; a command-line run never calls it.

void RegisterWindowHooks();
// Empties every hook again (tests).
void UnregisterWindowHooks();
