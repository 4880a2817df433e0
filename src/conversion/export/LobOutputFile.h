#pragma once
// One exported value into a file of its own. A file appears under its final
// name only once it is complete, even when the process is killed while
// writing it: the value goes to an unnamed file in the folder, linked in when
// done (where the file system has no unnamed files, to a short hidden name
// beside it, renamed when done). A file of that name from an earlier run is
// replaced in one step, so it stays whole otherwise. A write that fails
// leaves nothing behind.
//
// No file is flushed to the disk on its own: an export writes thousands of
// files, and a flush each would cost a disk round trip per row. The data
// reaches the disk as the system writes it back, as with any copy of files.

#include "platform/core/Exception.h"

#include <QByteArrayView>
#include <QString>

// Writes bytes as the whole content of the file at path, in as few write
// calls as the system allows. A file already there is replaced and its mode
// kept; a link of that name is replaced, not followed. Raises EQuenbyError
// "Cannot create file" or "Cannot write to file" with the path and the
// system's reason, of the kind LobFileErrorKind gives.
void SaveLobFile(const QString &path, QByteArrayView bytes);

// What a system error (errno) writing a file says: FileSystem when the folder
// or the disk takes no file (no space, no permission, a read-only file
// system, an I/O error), so that no later file can be written either;
// General when it may concern this one file only (its name, its size).
TErrorKind LobFileErrorKind(int error);
