#pragma once
// A recent-connection list: the file "recent_<name>_list.txt" in the
// configuration folder, newest first, each line naming the logon-option file
// that holds that connection's settings. The list owns those files: an entry
// that leaves the list takes its file with it.

#include "db/MRUListFileStore.h"
#include "db/StoreInfoDesc.h"

#include <QHash>
#include <QString>
#include <memory>

class TStoreInfoMRUList {
public:
  // Reads the list; lines that cannot be read are left out (and vanish from
  // the file at its next save).
  TStoreInfoMRUList(const QString &name, int capacity);

  int Capacity() const { return FCapacity; }
  TMRUListFileStore &Store() { return *FStore; }
  int Count() const { return FStore->Count(); }
  void Get(int index, TStoreInfoDesc &entry) const;

  // Puts the entry at the top. An entry with the same description goes, and
  // so does the oldest entry once the list is full, each with its file.
  void Add(const TStoreInfoDesc &entry);

  // The logon-option file of the entry with that description: the entry
  // whose description matches exactly, else one matching without regard to
  // letter case; empty when there is none.
  QString FindFileByDescription(const QString &description) const;

  // Removes a logon-option file, but only one inside the configuration
  // folder: the list file is plain text anyone can edit, and a line must not
  // be able to make the program delete files elsewhere. A missing file is no
  // error.
  static void DeleteOptionFile(const QString &fileName);

private:
  static QString EscapedDescription(const QString &description);
  void DiscardDamagedLines();
  void RebuildIndex();
  void DeleteDroppedFile(const QString &line, const TStoreInfoDesc &added);

  int FCapacity;
  std::unique_ptr<TMRUListFileStore> FStore;
  // Lower-cased escaped description -> logon-option file.
  QHash<QString, QString> FIndex;
};
