#pragma once
// A most-recently-used list kept as a plain text file, one entry per line,
// newest first: the saved-task list and, underneath, the recent-connection
// lists. Each extension group (".elt", ".ilt", ...) keeps at most MaxCount
// entries.

#include <QString>
#include <QStringList>

class TMRUListFileStore {
public:
  // Reads the file when it exists; writes nothing.
  TMRUListFileStore(QString fileName, int maxCount);

  const QString &FileName() const { return FFileName; }
  int MaxCount() const { return FMaxCount; }
  const QStringList &Items() const { return FItems; }

  // Inserts the text at the top, even when it is already present (callers
  // test Contains first when they want no duplicates), trims the text's
  // extension group to MaxCount and saves. Returns the entries that were
  // dropped to keep the cap, so that callers can release what they refer to.
  QStringList Add(const QString &text);
  QString Get(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // Removes the entry and saves the file.
  void Delete(int index);
  // Removes the entry from memory only; the file loses it with the next save.
  // Used to set aside lines that cannot be read.
  void Discard(int index);
  // Compared without regard to letter case.
  bool Contains(const QString &text) const;

  // The text from its last "." to the end, unless a path separator or ":"
  // follows that "."; otherwise empty. Compared exactly.
  static QString ExtensionGroup(const QString &text);

private:
  void Load();
  void Save() const;
  void CheckIndex(int index) const;

  QString FFileName;
  int FMaxCount;
  QStringList FItems;
};
