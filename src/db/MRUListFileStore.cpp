/*
 * Keeps the list in memory and rewrites the whole file after every change except Discard; the
 * constructor loads it once. Add caps each extension group on its own, so entries of one kind
 * never push out those of another. Save creates missing folders owner-only, then replaces the file
 * through QSaveFile with CRLF line ends.
 */
#include "db/MRUListFileStore.h"

#include "platform/core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The list lives in the configuration folder, which holds stored passwords
// too: folders made for it are private to the user.
void ForcePrivateFolder(const QString &folder) {
  QDir dir(folder);
  if (dir.exists())
    return;
  // Parents are made first, so each missing ancestor is private too; the recursion stops at a
  // folder that exists, at the latest the root.
  ForcePrivateFolder(QFileInfo(dir.absolutePath()).absolutePath());
  // A failed mkdir is still accepted when the folder exists afterwards.
  if (!dir.mkdir(dir.absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
      !dir.exists())
    throw EQuenbyError(
        QStringLiteral("Cannot create folder %1.").arg(QDir::toNativeSeparators(folder)));
}

QStringList SplitLines(const QString &text) {
  QString unified = text;
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = unified.split(QLatin1Char('\n'));
  // Blank lines, including the empty piece after the final line break, are dropped.
  lines.removeAll(QString());
  return lines;
}

} // namespace

TMRUListFileStore::TMRUListFileStore(QString fileName, int maxCount)
    : FFileName(std::move(fileName)), FMaxCount(maxCount) {
  Load();
}

QString TMRUListFileStore::ExtensionGroup(const QString &text) {
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  // Entries without a usable extension all share the empty group.
  if (dot < 0)
    return {};
  const QString tail = text.mid(dot);
  // "C:\tasks\a.elt" gives ".elt", while "dir.v2/file" gives the empty group because "/" follows
  // the dot.
  for (const QChar c : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')})
    if (tail.contains(c))
      return {};
  return tail;
}

QStringList TMRUListFileStore::Add(const QString &text) {
  // A line break inside an entry would split it into two lines of the file.
  QString line = text;
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  line.replace(QLatin1Char('\r'), QLatin1Char(' '));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  FItems.insert(0, line);
  const QString group = ExtensionGroup(line);
  int inGroup = 0;
  int lastInGroup = -1;
  for (int i = 0; i < Count(); ++i) {
    if (ExtensionGroup(FItems[i]) == group) {
      ++inGroup;
      lastInGroup = i;
    }
  }
  QStringList dropped;
  // The new entry belongs to its own group, so lastInGroup is always found; as the list is newest
  // first it is the group's oldest entry, and one Add drops at most one. With MaxCount 10, an
  // eleventh ".elt" entry pushes out the oldest ".elt".
  if (inGroup > FMaxCount && lastInGroup >= 0)
    dropped << FItems.takeAt(lastInGroup);
  Save();
  return dropped;
}

QString TMRUListFileStore::Get(int index) const {
  CheckIndex(index);
  return FItems[index];
}

void TMRUListFileStore::Delete(int index) {
  CheckIndex(index);
  FItems.removeAt(index);
  Save();
}

void TMRUListFileStore::Discard(int index) {
  CheckIndex(index);
  FItems.removeAt(index);
}

bool TMRUListFileStore::Contains(const QString &text) const {
  return FItems.contains(text, Qt::CaseInsensitive);
}

void TMRUListFileStore::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EQuenbyError(QStringLiteral("List index out of bounds (%1).").arg(index));
}

void TMRUListFileStore::Load() {
  QFile file(FFileName);
  if (!file.exists())
    return;
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(QStringLiteral("Cannot read file %1: %2")
                           .arg(QDir::toNativeSeparators(FFileName), file.errorString()));
  FItems = SplitLines(QString::fromUtf8(file.readAll()));
}

void TMRUListFileStore::Save() const {
  ForcePrivateFolder(QFileInfo(FFileName).absolutePath());
  QByteArray data;
  for (const QString &item : FItems)
    data += item.toUtf8() + "\r\n";
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves the old list in place.
  QSaveFile file(FFileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
    throw EQuenbyError(QStringLiteral("Cannot write file %1: %2")
                           .arg(QDir::toNativeSeparators(FFileName), file.errorString()));
}
