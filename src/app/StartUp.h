#pragma once
// What main() settles before any Qt application object exists: whether a
// window could be shown at all, and the arguments, taken with their secrets
// wiped from the process's own argument memory.

#include <QString>
#include <QStringList>

// Whether a windowed run has a display to show on: DISPLAY, WAYLAND_DISPLAY
// or QT_QPA_PLATFORM set and not empty.
bool HasDisplay();

// The one line said when the program is started without arguments and without
// a display.
QString NoDisplayMessage();

// The program's arguments, its own path first. Then the value of every
// "name=value" argument whose name is one of secretNames (any letter case)
// is overwritten in argv, so that other users' ps and /proc/PID/cmdline no
// longer show it.
QStringList TakeArguments(int argc, char **argv, const QStringList &secretNames);
