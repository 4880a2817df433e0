#pragma once
// How an export names its files and folders: the cleaning of a name and an
// extension taken from field values, the sub-folder of a block of rows or of
// a field value, and the joined path. Kept apart from the exporter's loop so
// that each rule can be read and checked on its own.
//
// No path built here leaves the export folder: a name or an extension can
// hold no separator, and a sub-folder taken from a field keeps no "." or ".."
// component.

#include <QString>
#include <QtGlobal>

// The name without LF, CR and double quotes, with "?", ":", "\" and "/" each
// turned into "_". No other character changes.
QString CleanLobFileName(const QString &name);

// The extension without one leading "." and without "\", with "/" turned into
// "." ("tar/gz" gives "tar.gz").
QString CleanLobFileExt(const QString &ext);

// The block of rows that row n (counted from 1) belongs to, "first-last":
// with 100 rows per block, row 1 gives "1-100" and row 101 "101-200".
// Raises EQuenbyError when rowsPerBlock is below 1.
QString BlockSubFolder(qint64 n, qint64 rowsPerBlock);

// The sub-folder a field value names, relative and with "/" between its
// components: a "/" in the value becomes "_", a "\" nests one folder in the
// next, empty components are dropped and a "." or ".." component becomes "_".
// Empty when nothing is left.
QString FieldSubFolder(const QString &value);

// The folder joined with a relative sub-folder (the folder itself when that
// is empty), with one "/" between them.
QString JoinLobFolder(const QString &folder, const QString &subFolder);

// folder/name.ext, or folder/name when the extension is empty. Raises
// EQuenbyError when both are empty: no file can be named by nothing.
QString LobFilePath(const QString &folder, const QString &name, const QString &ext);
