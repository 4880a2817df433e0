#pragma once
// Lists the files an import loads: the regular files of a folder (and links
// to them) whose names match a mask such as "*.*" or "*.txt", optionally
// followed, depth first, by those of every sub-folder. Each folder's entries
// are taken in name order so that runs repeat, and no folder is entered twice,
// whatever links lead back to it.

#include <QSet>
#include <QString>
#include <QStringList>

class TFolderScanner {
public:
  void SetFolder(const QString &folder) { FFolder = folder; }
  void SetMask(const QString &mask) { FMask = mask; }
  void SetRecursive(bool recursive) { FRecursive = recursive; }
  void ClearFiles();

  // Adds the matching files to Files(); it does not clear them first. A
  // folder that does not exist or cannot be read adds nothing.
  void Scan();

  const QString &Folder() const { return FFolder; }
  const QString &Mask() const { return FMask; }
  bool Recursive() const { return FRecursive; }
  qint64 FileCount() const { return FFileCount; }
  const QStringList &Files() const { return FFiles; }

  // Whether a file name passes the mask: the mask's wildcards ("*", "?")
  // match without regard to letter case, and unless the mask's extension is
  // ".*" the name's own extension must equal it exactly. Names containing
  // "DS_Store" never pass.
  static bool NameMatches(const QString &name, const QString &mask);

private:
  void ScanFolder(const QString &folder, QSet<QString> &visited);

  QString FFolder;
  QString FMask = QStringLiteral("*.*");
  bool FRecursive = false;
  qint64 FFileCount = 0;
  QStringList FFiles;
};
