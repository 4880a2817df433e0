#include "conversion/import/FolderScanner.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>

namespace {

// The text from the last "." of the name on, or empty.
QString ExtensionOf(const QString &name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

// "*" matches any run of characters, "?" any one; the caller folds case. The
// mask is never handed to a shell or a glob, so no other character is special.
bool WildcardMatch(QStringView name, QStringView pattern) {
  qsizetype n = 0, p = 0, starP = -1, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      starP = p++;
      starN = n;
    } else if (starP >= 0) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
    ++p;
  return p == pattern.size();
}

// As the Windows file search does, a trailing ".*" also matches a name
// without any extension, so "*.*" lists every file.
bool MaskMatches(const QString &name, const QString &mask) {
  const QString folded = name.toCaseFolded();
  const QString pattern = mask.toCaseFolded();
  if (WildcardMatch(folded, pattern))
    return true;
  return pattern.endsWith(QLatin1String(".*")) && WildcardMatch(folded, pattern.chopped(2));
}

bool NameLess(const QString &a, const QString &b) {
  const int folded = a.compare(b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

} // namespace

void TFolderScanner::ClearFiles() {
  FFileCount = 0;
  FFiles.clear();
}

void TFolderScanner::Scan() {
  QSet<QString> visited;
  ScanFolder(FFolder, visited);
}

bool TFolderScanner::NameMatches(const QString &name, const QString &mask) {
  if (name.contains(QLatin1String("DS_Store")))
    return false;
  if (!MaskMatches(name, mask))
    return false;
  const QString maskExt = ExtensionOf(mask);
  return maskExt == QLatin1String(".*") || ExtensionOf(name) == maskExt;
}

void TFolderScanner::ScanFolder(const QString &folder, QSet<QString> &visited) {
  if (folder.isEmpty())
    return;
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  if (canonical.isEmpty() || visited.contains(canonical))
    return;
  visited.insert(canonical);

  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  // Names only: QDir::entryList keeps a QFileInfo of every entry as well,
  // which costs about a kilobyte per file of a large folder.
  QStringList names;
  QDirIterator entries(folder,
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  while (entries.hasNext()) {
    entries.next();
    names.append(entries.fileName());
  }
  std::sort(names.begin(), names.end(), NameLess);

  QStringList subFolders;
  for (const QString &name : names) {
    const QFileInfo info(prefix + name); // follows links
    if (info.isFile() && NameMatches(name, FMask)) {
      FFiles.append(prefix + name);
      ++FFileCount;
    } else if (FRecursive && info.isDir()) {
      subFolders.append(prefix + name + QLatin1Char('/'));
    }
  }
  for (const QString &sub : subFolders)
    ScanFolder(sub, visited);
}
