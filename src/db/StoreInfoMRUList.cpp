/*
 * Keeps a capped recent-connection list on a line store and owns the logon-option files its lines
 * name. The constructor drops unreadable lines and builds a case-insensitive index from
 * descriptions to files. Add removes lines with the same description, adds the new line, and
 * deletes the file of each removed or capped-off line unless another line still names it or it is
 * the new entry's own. Lookups try an exact description match first and fall back to the index.
 */
#include "db/StoreInfoMRUList.h"

#include "app/Log.h"
#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TStoreInfoMRUList::TStoreInfoMRUList(const QString &name, int capacity)
    : FCapacity(capacity),
      FStore(std::make_unique<TMRUListFileStore>(GetAppConfigFolder() + QStringLiteral("recent_") +
                                                     name + QStringLiteral("_list.txt"),
                                                 capacity)) {
  // Damaged lines go first, so the index is built from readable lines only.
  DiscardDamagedLines();
  RebuildIndex();
}

void TStoreInfoMRUList::Get(int index, TStoreInfoDesc &entry) const {
  entry.FromText(FStore->Get(index));
}

QString TStoreInfoMRUList::EscapedDescription(const QString &description) {
  QString escaped = description;
  // For example, "Prod=DB" is indexed as "prod~db".
  escaped.replace(QLatin1Char('='), QLatin1Char('~'));
  return escaped.toLower();
}

void TStoreInfoMRUList::DiscardDamagedLines() {
  TStoreInfoDesc entry;
  // Walks backwards so that discarding a line does not shift the lines still to be checked.
  for (int i = FStore->Count() - 1; i >= 0; --i)
    if (!entry.FromText(FStore->Get(i)))
      FStore->Discard(i);
}

void TStoreInfoMRUList::RebuildIndex() {
  FIndex.clear();
  TStoreInfoDesc entry;
  for (int i = 0; i < Count(); ++i) {
    Get(i, entry);
    FIndex.insert(EscapedDescription(entry.Description), entry.FileName);
  }
}

void TStoreInfoMRUList::Add(const TStoreInfoDesc &entry) {
  TStoreInfoDesc old;
  // Backwards for the same reason, since Delete shifts the lines after it.
  for (int i = Count() - 1; i >= 0; --i) {
    Get(i, old);
    if (old.Description != entry.Description)
      continue;
    const QString line = FStore->Get(i);
    FStore->Delete(i);
    // Runs after the Delete, so the check for other users of the file no longer sees the removed
    // line itself.
    DeleteDroppedFile(line, entry);
  }
  // The line the store drops to keep its cap is the one whose file goes, so
  // the file of a line that stays is never lost.
  for (const QString &line : FStore->Add(entry.ToText()))
    DeleteDroppedFile(line, entry);
  FIndex.insert(EscapedDescription(entry.Description), entry.FileName);
}

void TStoreInfoMRUList::DeleteDroppedFile(const QString &line, const TStoreInfoDesc &added) {
  TStoreInfoDesc dropped;
  // Unreadable lines, lines with no file, and lines naming the new entry's own file leave no file
  // to delete.
  if (!dropped.FromText(line) || dropped.FileName.isEmpty() || dropped.FileName == added.FileName)
    return;
  TStoreInfoDesc other;
  // A file still named by a remaining line is kept.
  for (int i = 0; i < Count(); ++i) {
    Get(i, other);
    if (other.FileName == dropped.FileName)
      return;
  }
  DeleteOptionFile(dropped.FileName);
}

QString TStoreInfoMRUList::FindFileByDescription(const QString &description) const {
  TStoreInfoDesc entry;
  for (int i = 0; i < Count(); ++i) {
    Get(i, entry);
    if (entry.Description == description)
      return entry.FileName;
  }
  // Only reached when no exact match exists, and then letter case and '=' versus '~' are
  // disregarded.
  return FIndex.value(EscapedDescription(description));
}

void TStoreInfoMRUList::DeleteOptionFile(const QString &fileName) {
  if (fileName.isEmpty())
    return;
  // Both paths are made absolute and cleaned first, so ".." segments cannot climb out of the
  // folder.
  const QString folder = QDir::cleanPath(QDir(GetAppConfigFolder()).absolutePath());
  const QString path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
  // The trailing "/" stops a sibling folder whose name merely starts with the configuration
  // folder's name from passing, and it also keeps the folder itself from matching.
  if (!path.startsWith(folder + QLatin1Char('/'))) {
    TLog::Global().Info(
        QStringLiteral("Not deleting \"%1\": it is outside the configuration folder.")
            .arg(QDir::toNativeSeparators(path)));
    return;
  }
  QFile::remove(path);
}
