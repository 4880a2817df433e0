#include "conversion/import/FolderScanner.h"

#include "textfiles/FileUtils.h"

#include <QFile>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

struct TFolderScanner::TEntry {
  QString Shown;
  QByteArray Local;
  unsigned char Type; // the system's guess, DT_UNKNOWN when it has none

  // Name order, so that runs repeat; names shown alike by their bytes.
  bool operator<(const TEntry &other) const;
};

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

bool TFolderScanner::TEntry::operator<(const TEntry &other) const {
  if (Shown != other.Shown)
    return NameLess(Shown, other.Shown);
  return Local < other.Local;
}

namespace {

using TEntry = TFolderScanner::TEntry;

// The entries of the folder but "." and "..", as the system names them; an
// unreadable folder has none.
std::vector<TEntry> ReadEntries(const QByteArray &folder, const std::function<bool()> &goOn) {
  std::vector<TEntry> entries;
  DIR *dir = ::opendir(folder.constData());
  if (!dir)
    return entries;
  while (const dirent *entry = ::readdir(dir)) {
    const QByteArray name(entry->d_name);
    if (name == "." || name == "..")
      continue;
    entries.push_back({ShownFileName(name), name, entry->d_type});
    if (!goOn())
      break;
  }
  ::closedir(dir);
  return entries;
}

} // namespace

void TFolderScanner::ClearFiles() {
  FFileCount = 0;
  FFiles.clear();
  FLocalPaths.clear();
}

void TFolderScanner::Scan() {
  if (FFolder.isEmpty())
    return;
  std::set<TFolderId> visited;
  const QString shown = FFolder.endsWith(QLatin1Char('/')) ? FFolder : FFolder + QLatin1Char('/');
  ScanFolder(QFile::encodeName(shown), shown, visited);
}

bool TFolderScanner::NameMatches(const QString &name, const QString &mask) {
  if (name.contains(QLatin1String("DS_Store")))
    return false;
  if (!MaskMatches(name, mask))
    return false;
  const QString maskExt = ExtensionOf(mask);
  return maskExt == QLatin1String(".*") || ExtensionOf(name) == maskExt;
}

// local and shown end in "/". The folder is read with the system's own calls,
// since Qt's names are texts and a name that is no UTF-8 would come back as
// one that names no file.
void TFolderScanner::ScanFolder(const QByteArray &local, const QString &shown,
                                std::set<TFolderId> &visited) {
  struct stat info;
  if (::stat(local.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      !visited.insert({quint64(info.st_dev), quint64(info.st_ino)}).second)
    return;
  std::vector<TEntry> entries = ReadEntries(local, [this] { return GoOn(); });
  std::sort(entries.begin(), entries.end());

  std::vector<const TEntry *> subFolders;
  for (const TEntry &entry : entries) {
    if (!GoOn())
      return;
    const QByteArray path = local + entry.Local;
    if (::stat(path.constData(), &info) == 0) { // follows links
      if (S_ISREG(info.st_mode) && NameMatches(entry.Shown, FMask))
        AddFile(path, shown + entry.Shown);
      else if (FRecursive && S_ISDIR(info.st_mode))
        subFolders.push_back(&entry);
    } else if (entry.Type == DT_REG && NameMatches(entry.Shown, FMask)) {
      // A file the scan cannot look at (a folder that lists its names but
      // lets nobody through) is still a file of the folder: its import says
      // why it cannot be read.
      AddFile(path, shown + entry.Shown);
    }
  }
  for (const TEntry *sub : subFolders)
    if (GoOn())
      ScanFolder(local + sub->Local + '/', shown + sub->Shown + QLatin1Char('/'), visited);
}

void TFolderScanner::AddFile(const QByteArray &local, const QString &shown) {
  FFiles.append(shown);
  FLocalPaths.append(local);
  ++FFileCount;
}
