#pragma once
// Opens a task file in its dialog by its extension, compared exactly: ".elt"
// in the export dialog, ".ilt" in the import dialog. The form manager's
// OpenFile and the "Load Task" entries of the main window come here.

#include <QString>

// True when the extension named a dialog (which has been shown and closed).
bool OpenLobTaskFile(const QString &fileName);
