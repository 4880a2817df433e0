#pragma once
// Lists the files an import loads: the regular files of a folder (and links
// to them) whose names match a mask such as "*.*" or "*.txt", optionally
// followed, depth first, by those of every sub-folder. Each folder's entries
// are taken in name order so that runs repeat, and no folder is entered twice,
// whatever links lead back to it.
//
// Names are read as the system holds them, bytes that need not be UTF-8: each
// file has the path that opens it (LocalPaths) and the path shown and stored
// for it (Files), where a byte that is no UTF-8 shows as ShownFileName shows
// it (textfiles/FileUtils.h). So a file of an old Latin-1 archive is listed
// and opened like any other.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <set>
#include <utility>

class TFolderScanner {
public:
  void SetFolder(const QString &folder) { FFolder = folder; }
  void SetMask(const QString &mask) { FMask = mask; }
  void SetRecursive(bool recursive) { FRecursive = recursive; }
  // Asked now and then while a scan goes on (a folder of a million files, a
  // slow share): false ends the scan, with the files listed so far.
  std::function<bool()> KeepScanning;
  void ClearFiles();

  // Adds the matching files to Files(); it does not clear them first. A
  // folder that does not exist or cannot be read adds nothing.
  void Scan();

  const QString &Folder() const { return FFolder; }
  const QString &Mask() const { return FMask; }
  bool Recursive() const { return FRecursive; }
  qint64 FileCount() const { return FFileCount; }
  // The files' paths as shown: the folder as set, then the names as shown.
  const QStringList &Files() const { return FFiles; }
  // The same files' paths as the system names them, to open them by.
  const QList<QByteArray> &LocalPaths() const { return FLocalPaths; }

  // Whether a file name passes the mask: the mask's wildcards ("*", "?")
  // match without regard to letter case, and unless the mask's extension is
  // ".*" the name's own extension must equal it exactly. Names containing
  // "DS_Store" never pass.
  static bool NameMatches(const QString &name, const QString &mask);

  // One entry of a folder being scanned.
  struct TEntry;

private:
  // A folder by its device and node, however it was reached.
  using TFolderId = std::pair<quint64, quint64>;

  void ScanFolder(const QByteArray &local, const QString &shown, std::set<TFolderId> &visited);
  void AddFile(const QByteArray &local, const QString &shown);
  bool GoOn() const { return !KeepScanning || KeepScanning(); }

  QString FFolder;
  QString FMask = QStringLiteral("*.*");
  bool FRecursive = false;
  qint64 FFileCount = 0;
  QStringList FFiles;
  QList<QByteArray> FLocalPaths;
};
