#pragma once
// The main window's commands that open the small dialogs, outside pages and
// programs: "Create Batch File", "Task List", "Scheduled Tasks", "Options",
// "About", "Check Latest Version", "Content", "Homepage" and "Support Email".
// The main window hands in how it connects a handler to an action of its own.

#include "ui/frame/MainActions.h"

#include <functional>

class TDialogFactory;

using TWireAction = std::function<void(TMainAction action, std::function<void()> handler)>;

// Connects each of those actions to its command; the factory is borrowed for
// as long as the actions exist.
void WireDialogActions(const TWireAction &wire, TDialogFactory &factory);
