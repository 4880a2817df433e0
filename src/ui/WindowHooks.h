#pragma once
// Registers the windows that the lower layers open through their hooks: the
// main window and its message loop, the exception report and the error log,
// the report after a task run, the PostgreSQL logon dialog and the SSH
// host-key question. Called once at the start of a windowed run, before the
// application object is built; a command-line run never calls it.

void RegisterWindowHooks();
// Empties every hook again (tests).
void UnregisterWindowHooks();
