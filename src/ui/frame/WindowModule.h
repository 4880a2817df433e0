#pragma once
// The entry points of the window module, the loadable library that holds every
// window beside the program. Only a windowed run loads it, so a command-line
// run never maps Qt Widgets, Qt Gui or the editor component. The module leaves
// the core's symbols to the program that loads it, so the hooks it registers
// fill the program's own registries.

class QCoreApplication;

extern "C" {
// The windowed run's application object (a QApplication); the caller owns it.
// argc must outlive it.
QCoreApplication *PgqCreateWindowApplication(int &argc, char **argv);
// RegisterWindowHooks() of the window layer.
void PgqRegisterWindowHooks();
}

using TCreateWindowApplicationProc = QCoreApplication *(*)(int &, char **);
using TRegisterWindowHooksProc = void (*)();

inline constexpr char CreateWindowApplicationName[] = "PgqCreateWindowApplication";
inline constexpr char RegisterWindowHooksName[] = "PgqRegisterWindowHooks";
