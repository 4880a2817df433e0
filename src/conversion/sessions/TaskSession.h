#pragma once
// A task (one export or one import) as the dialogs, the converters and the
// command line share it, and as it is kept in its task file: an INI file
// whose kind's section holds the settings. Other sections of the file (the
// logon sections a batch file needs) are kept across saves.

#include <QString>
#include <functional>
#include <memory>

class TIniFile;
class TMRUListFileStore;

class TTaskSession {
public:
  virtual ~TTaskSession() = default;
  TTaskSession &operator=(const TTaskSession &) = delete;

  // Where new sessions find the recent-task store ("saved_tasks.txt"). The
  // store belongs to the application's session manager in a higher layer,
  // which registers this at start-up; unset, a new session has no store.
  using TRecentStoreSource = std::function<TMRUListFileStore *()>;
  static void SetRecentStoreSource(TRecentStoreSource source);

  // The file name made absolute against the current folder and cleaned, as a
  // task file name is kept and listed.
  static QString AbsoluteFileName(const QString &fileName);

  // The filter of the file dialogs, the extension without its dot and the
  // INI section of the kind's settings.
  const QString &FileFilter() const { return FFileFilter; }
  const QString &FileExt() const { return FFileExt; }
  const QString &SectionName() const { return FSectionName; }
  // The task file last loaded or saved (absolute); empty for a task never saved.
  const QString &FileName() const { return FFileName; }
  TMRUListFileStore *RecentStore() const { return FRecentStore; }

  // Keeps the present file as fileName + ".bak", lists the file among the
  // recent tasks and writes the settings into it. Raises EQuenbyError when
  // the task file cannot be written; a backup that fails does not stop it.
  virtual void SaveToFile(const QString &fileName);
  // Lists the file among the recent tasks and reads the settings from it. A
  // missing file or key reads as the defaults.
  virtual void LoadFromFile(const QString &fileName);
  // Every stored setting equal, texts compared exactly; FileName is not
  // compared. Raises "Invalid type cast." for a session of another kind.
  virtual bool SameAs(const TTaskSession &other) const = 0;
  // Writes the settings into the file (created when missing); FileName, the
  // backup and the recent tasks are left alone.
  virtual void SaveToIni(const QString &fileName) const = 0;
  // A task never saved whose folder was never chosen.
  virtual bool IsEmpty() const = 0;
  // A new, empty session of the same kind with the same recent-task store.
  virtual std::unique_ptr<TTaskSession> CreateSame() const = 0;
  // "From : ..." CR LF "To : ...".
  virtual QString DescribeContent() const = 0;

  void SetRecentStore(TMRUListFileStore *store) { FRecentStore = store; }
  // Lists FileName among the recent tasks unless it is there already. A list
  // that cannot be written is logged and never stops a load or save.
  void AddToRecent();
  // True for a task never saved, and for one whose file no longer holds what
  // saving this session would write.
  bool IsChanged() const;
  // FileName when set, else DescribeContent.
  QString GetDescription() const;

protected:
  TTaskSession(QString fileFilter, QString fileExt, QString sectionName);
  TTaskSession(const TTaskSession &) = default;

  // Reads the kind's keys from the section.
  virtual void ReadFromIni(const TIniFile &ini) = 0;
  // Whether loaded, just read from a file, holds what this session would
  // read back as after a save (texts on one line and trimmed, as the INI
  // class keeps them).
  virtual bool StoresAs(const TTaskSession &loaded) const = 0;
  // Opens the task file for writing; one that holds logon sections (and so
  // possibly a password) stays readable by its owner only.
  static std::unique_ptr<TIniFile> OpenForWrite(const QString &fileName);
  static bool FolderChosen(const QString &folder);

private:
  void MakeBackup() const;

  QString FFileFilter;
  QString FFileExt;
  QString FSectionName;
  QString FFileName;
  TMRUListFileStore *FRecentStore = nullptr;
};

// SameAs with a session of another kind.
[[noreturn]] void RaiseInvalidSessionCast();
