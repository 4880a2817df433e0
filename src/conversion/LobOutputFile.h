#pragma once
// One exported value into a file of its own. The file shows under its name
// only once every byte is in it: a write that fails (a full disk, a lost
// mount) leaves no cut-off file that looks exported, and a file of that name
// from an earlier run stays whole until the new one replaces it in one step.
//
// No file is flushed to the disk on its own: an export writes thousands of
// files, and a flush each would cost a disk round trip per row. The data
// reaches the disk as the system writes it back, as with any copy of files.

#include <QByteArrayView>
#include <QString>

// Writes bytes as the whole content of the file at path, in as few write
// calls as the system allows. A file already there is replaced and its mode
// kept; a link of that name is replaced, not followed. Raises EQuenbyError
// "Cannot create file" or "Cannot write to file" with the path and the
// system's reason, and then leaves nothing behind.
void SaveLobFile(const QString &path, QByteArrayView bytes);

// The same through a temporary name beside the file, renamed over it once
// complete: what SaveLobFile does on a file system that cannot make a file
// without a name.
void SaveLobFileThroughTempName(const QString &path, QByteArrayView bytes);
