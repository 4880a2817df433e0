#pragma once
// One exported value into a file of its own. A write that fails (a full disk,
// a lost mount) leaves no cut-off file that looks exported: a new file is
// removed again, and a file of that name from an earlier run is replaced only
// once the new one is complete, in one step, so it stays whole otherwise.
//
// No file is flushed to the disk on its own: an export writes thousands of
// files, and a flush each would cost a disk round trip per row. The data
// reaches the disk as the system writes it back, as with any copy of files.
// A new file costs the system calls of a plain copy (create, write, close):
// they are most of an export's time for small values.

#include <QByteArrayView>
#include <QString>

// Writes bytes as the whole content of the file at path, in as few write
// calls as the system allows. A file already there is replaced and its mode
// kept; a link of that name is replaced, not followed. Raises EQuenbyError
// "Cannot create file" or "Cannot write to file" with the path and the
// system's reason.
void SaveLobFile(const QString &path, QByteArrayView bytes);
