// Task files: saving beside other sections, the backup, private modes, change
// detection, comparing and describing, and the recent-task list.

#include "conversion/sessions/TaskSessionFixture.h"
#include "db/PostgresDBLogonOption.h"
#include "platform/core/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using namespace sessiontest;
using testenv::ReadAll;
using testenv::WriteAll;

namespace {

// Owner-only mode in Qt's flags. The private-mode test starts from this set, and its second run
// adds group and other read on top of it.
const QFile::Permissions OwnerOnly =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// Readable and writable by its owner, nothing for anyone else.
bool IsOwnerOnly(const QString &path) {
  // Only the nine permission bits are compared (mode & 0777), so file-type bits never matter. 0600
  // means owner read and write with nothing for group or others. A failed stat returns false, so a
  // missing file never passes as owner-only.
  struct stat info {};
  return stat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & 0777) == 0600;
}

// The hand-written file has a leading comment line, a [SourceDB] and a [TargetDB] section around
// [Export], and a key "Mine" the session does not know. After the save, the bytes before and after
// [Export] stay as they were and CRLF endings are kept. Existing keys keep their order, with Table
// updated in place. Keys the session adds, such as FromType=0, come after them inside the same
// section.
TEST_F(TaskSessionTest, SavingKeepsOtherSectionsAndKeys) {
  const QByteArray before = "; my task\r\n"
                            "[SourceDB]\r\nServer=db1\r\nPassword=secret\r\n\r\n"
                            "[Export]\r\nTable=old\r\nMine=keep\r\n\r\n"
                            "[TargetDB]\r\nServer=db2\r\n";
  WriteAll(Task("job.elt"), before);
  TLobExportSession s;
  s.LoadFromFile(Task("job.elt"));
  EXPECT_EQ(s.Table, "old");
  s.Table = "new";
  s.SaveToFile(Task("job.elt"));
  const QByteArray after = ReadAll(Task("job.elt"));
  EXPECT_TRUE(after.startsWith("; my task\r\n[SourceDB]\r\nServer=db1\r\nPassword=secret\r\n"));
  EXPECT_TRUE(after.contains("[Export]\r\nTable=new\r\nMine=keep\r\nFromType=0\r\n"));
  EXPECT_TRUE(after.endsWith("[TargetDB]\r\nServer=db2\r\n"));
  // A file that holds logon sections may hold a password.
  EXPECT_TRUE(IsOwnerOnly(Task("job.elt")));
}

// No .bak appears on the first save, because no file existed yet. Each later save copies the file
// as it was just before that save. After the third save the backup therefore holds "second", not
// "first".
TEST_F(TaskSessionTest, BackupHoldsThePreviousVersion) {
  TLobExportSession s;
  s.Table = "first";
  s.SaveToFile(Task("job.elt"));
  EXPECT_FALSE(QFile::exists(Task("job.elt.bak"))) << "nothing to keep before the first save";
  const QByteArray first = ReadAll(Task("job.elt"));
  s.Table = "second";
  s.SaveToFile(Task("job.elt"));
  EXPECT_EQ(ReadAll(Task("job.elt.bak")), first);
  EXPECT_TRUE(ReadAll(Task("job.elt")).contains("Table=second\r\n"));
  s.Table = "third";
  s.SaveToFile(Task("job.elt"));
  EXPECT_TRUE(ReadAll(Task("job.elt.bak")).contains("Table=second\r\n"));

  // A task file that was there empty is kept as it was: an empty backup.
  WriteAll(Task("new.ilt"), QByteArray());
  // An existing zero-byte file still counts as a previous version. The save must copy it to an
  // empty .bak rather than treat it as absent.
  TLobImportSession i;
  i.SaveToFile(Task("new.ilt"));
  ASSERT_TRUE(QFile::exists(Task("new.ilt.bak")));
  EXPECT_TRUE(ReadAll(Task("new.ilt.bak")).isEmpty());
}

// A save puts the task file in place once, whatever the number of keys; the
// logon sections of a batch run are written the same way.
TEST_F(TaskSessionTest, SavingReplacesTheTaskFileOncePerSection) {
  TLobExportSession e;
  FillExport(e);
  EXPECT_EQ(testenv::CountReplacements(Task("job.elt"), [&] { e.SaveToFile(Task("job.elt")); }), 1);
  TLobImportSession i;
  FillImport(i);
  EXPECT_EQ(testenv::CountReplacements(Task("job.ilt"), [&] { i.SaveToFile(Task("job.ilt")); }), 1);
  TPostgresDBLogonOption logon;
  logon.Server = "db1";
  logon.SavePassword = true;
  logon.Password = "pw";
  logon.UseSSH = true;
  // The logon section is written into the same job.elt that e was saved to. Reloading then shows
  // that writing [SourceDB] left the export section equal to e.
  EXPECT_EQ(testenv::CountReplacements(Task("job.elt"),
                                       [&] { logon.SaveToIni(Task("job.elt"), "SourceDB"); }),
            1);
  TLobExportSession back;
  back.LoadFromFile(Task("job.elt"));
  EXPECT_TRUE(back.SameAs(e));
}

// A task file with logon sections may hold a password: after a save neither
// it nor its backup is readable by others, whatever mode it had before.
TEST_F(TaskSessionTest, TaskFileAndBackupWithLogonSectionsArePrivate) {
  // Two starting modes: already owner-only, and owner-only plus group and other read. In both runs
  // the task file and the backup copied from it must end at 0600, so the backup never keeps the
  // looser mode of the file it was copied from.
  for (const QFile::Permissions before :
       {OwnerOnly, OwnerOnly | QFile::ReadGroup | QFile::ReadOther}) {
    WriteAll(Task("job.elt"), "[SourceDB]\r\nPassword=secret\r\n");
    QFile::setPermissions(Task("job.elt"), before);
    TLobExportSession s;
    s.SaveToFile(Task("job.elt"));
    // The backup holds the previous bytes exactly, password line included, which is why its mode
    // is checked as well as the task file's.
    EXPECT_EQ(ReadAll(Task("job.elt.bak")), "[SourceDB]\r\nPassword=secret\r\n");
    EXPECT_TRUE(IsOwnerOnly(Task("job.elt.bak"))) << before.toInt();
    EXPECT_TRUE(IsOwnerOnly(Task("job.elt"))) << before.toInt();
  }
}

// job.elt.bak is made a non-empty directory, so no backup file can be written at that path. The
// save must still write the new task file and leave the directory in place.
TEST_F(TaskSessionTest, FailedBackupDoesNotStopTheSave) {
  WriteAll(Task("job.elt"), "[Export]\r\nTable=old\r\n");
  ASSERT_TRUE(QDir().mkpath(Task("job.elt.bak/inside")));
  TLobExportSession s;
  s.Table = "new";
  s.SaveToFile(Task("job.elt"));
  EXPECT_TRUE(ReadAll(Task("job.elt")).contains("Table=new\r\n"));
  EXPECT_TRUE(QFileInfo(Task("job.elt.bak")).isDir());
}

// Each of these must raise EQuenbyError. In the first case the parent "plain" is a regular file,
// so the target's folder cannot exist. The other two pass QString() as the name, once to save and
// once to load.
TEST_F(TaskSessionTest, UnwritableTaskFileRaises) {
  WriteAll(Task("plain"), "x");
  TLobExportSession s;
  EXPECT_THROW(s.SaveToFile(Task("plain/job.elt")), EQuenbyError);
  EXPECT_THROW(s.SaveToFile(QString()), EQuenbyError);
  EXPECT_THROW(s.LoadFromFile(QString()), EQuenbyError);
}

// With the working directory set to the temp folder, the relative "sub/../rel.elt" must be kept as
// the normalised absolute path. Loading through "./rel.elt" gives the same name, so the recent
// list ends with a single entry.
TEST_F(TaskSessionTest, FileNamesAreKeptAbsolute) {
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Dir.Path()));
  ASSERT_TRUE(QDir().mkpath("sub"));
  TLobExportSession s;
  s.SetRecentStore(&Store);
  s.SaveToFile("sub/../rel.elt");
  const QString absolute = QDir(Dir.Path()).absoluteFilePath("rel.elt");
  EXPECT_EQ(s.FileName(), absolute);
  TLobExportSession loaded;
  loaded.SetRecentStore(&Store);
  loaded.LoadFromFile("./rel.elt");
  EXPECT_EQ(loaded.FileName(), absolute);
  // The directory is restored before IsChanged. The file is then read while the process sits
  // elsewhere, which only works if the stored name is absolute.
  QDir::setCurrent(before);
  EXPECT_EQ(Store.Items(), QStringList{absolute});
  EXPECT_FALSE(loaded.IsChanged()) << "read from its absolute name, wherever the process is";
}

// Saving and loading both put the path at the front of the list, newest first. Loading a path that
// is already listed, or asking IsChanged, adds nothing. A second store over the same list file
// reads the same items, so what Store holds has been written to saved_tasks.txt.
TEST_F(TaskSessionTest, RecentTaskList) {
  TLobExportSession s;
  s.SetRecentStore(&Store);
  s.SaveToFile(Task("a.elt"));
  EXPECT_EQ(Store.Items(), QStringList{Task("a.elt")});
  TLobImportSession i;
  i.SetRecentStore(&Store);
  // b.ilt was never written. Loading it raises nothing here, and its path still goes to the head
  // of the list.
  i.LoadFromFile(Task("b.ilt"));
  EXPECT_EQ(Store.Items(), (QStringList{Task("b.ilt"), Task("a.elt")}));
  // Already listed: not added again.
  TLobExportSession again;
  again.SetRecentStore(&Store);
  again.LoadFromFile(Task("a.elt"));
  EXPECT_EQ(Store.Count(), 2);
  // Comparing with the file for the save question lists nothing new either.
  EXPECT_FALSE(s.IsChanged());
  EXPECT_EQ(Store.Count(), 2);
  TMRUListFileStore reread(Dir.File("saved_tasks.txt"), 5);
  EXPECT_EQ(reread.Items(), Store.Items());
}

// The store already holds the upper-case spelling. Loading the lower-case path leaves only that
// spelling listed, so matching against the list ignores case.
TEST_F(TaskSessionTest, PathInOtherCaseIsNotListedTwice) {
  TMRUListFileStore store(Dir.File("list.txt"), 5);
  store.Add(Task("JOB.elt"));
  TLobExportSession s;
  s.SetRecentStore(&store);
  s.LoadFromFile(Task("job.elt"));
  EXPECT_EQ(store.Items(), QStringList{Task("JOB.elt")});
}

// The list file's parent "blocker" is a regular file, so the list cannot be written. Loading and
// saving the task must still work.
TEST_F(TaskSessionTest, RecentListThatCannotBeWrittenDoesNotStopTheTask) {
  WriteAll(Dir.File("blocker"), "x");
  TMRUListFileStore store(Dir.File("blocker/saved_tasks.txt"), 5);
  WriteAll(Task("job.elt"), "[Export]\r\nTable=t\r\n");
  TLobExportSession s;
  s.SetRecentStore(&store);
  s.LoadFromFile(Task("job.elt"));
  EXPECT_EQ(s.Table, "t");
  s.Table = "u";
  s.SaveToFile(Task("job.elt"));
  EXPECT_TRUE(ReadAll(Task("job.elt")).contains("Table=u\r\n"));
}

// The registered source is consulted when a session is constructed. e and i keep Store after the
// source is reset to nullptr, while sessions built after the reset have no store. CreateSame
// carries over a store set with SetRecentStore.
TEST_F(TaskSessionTest, NewSessionsFindTheRegisteredStore) {
  TTaskSession::SetRecentStoreSource([this] { return &Store; });
  TLobExportSession e;
  TLobImportSession i;
  TTaskSession::SetRecentStoreSource(nullptr);
  EXPECT_EQ(e.RecentStore(), &Store);
  EXPECT_EQ(i.RecentStore(), &Store);
  EXPECT_EQ(TLobExportSession().RecentStore(), nullptr);
  TLobExportSession other;
  other.SetRecentStore(&Store);
  EXPECT_EQ(other.CreateSame()->RecentStore(), &Store);
}

// A session that was never saved counts as changed. After a save, changing a field and then
// restoring it (250 to 251 and back) reads as unchanged again, and a freshly loaded session is
// unchanged. Editing the file on disk makes s changed although s itself was untouched, so the
// comparison reads the file.
TEST_F(TaskSessionTest, IsChanged) {
  TLobExportSession s;
  EXPECT_TRUE(s.IsChanged()) << "never saved";
  FillExport(s);
  s.SaveToFile(Task("job.elt"));
  EXPECT_FALSE(s.IsChanged());
  s.SubCount = 251;
  EXPECT_TRUE(s.IsChanged());
  s.SubCount = 250;
  EXPECT_FALSE(s.IsChanged());

  TLobExportSession loaded;
  loaded.LoadFromFile(Task("job.elt"));
  EXPECT_FALSE(loaded.IsChanged());
  loaded.Where = "id > 6";
  EXPECT_TRUE(loaded.IsChanged());

  // Changed on disk by someone else.
  WriteAll(Task("job.elt"), ReadAll(Task("job.elt")).replace("Ext=.bin", "Ext=.dat"));
  EXPECT_TRUE(s.IsChanged());

  TLobImportSession i;
  FillImport(i);
  i.SaveToFile(Task("job.ilt"));
  EXPECT_FALSE(i.IsChanged());
  i.AfterLoadFolder = false;
  EXPECT_TRUE(i.IsChanged());
}

// What a save turns into one line, trimmed and with comments closed, counts
// as unchanged: right after a save the dialog asks nothing.
TEST_F(TaskSessionTest, UnchangedAfterSavingTextsTheFileStoresDifferently) {
  // Where and Query hold line breaks and "--" comments, and Table has blanks around it. The file
  // stores these differently from the fields, yet IsChanged must still treat each field and its
  // stored form as equal.
  TLobExportSession s;
  s.Where = "  id > 5 -- big ones\r\nand id < 9\n";
  s.Query = "select *\nfrom t -- all\n";
  s.Table = " spaced\t";
  s.SaveToFile(Task("job.elt"));
  EXPECT_FALSE(s.IsChanged());
  s.Where += "and x";
  EXPECT_TRUE(s.IsChanged());

  TLobImportSession i;
  i.LoadFolder = "/in\r\nfolder ";
  i.SaveToFile(Task("job.ilt"));
  EXPECT_FALSE(i.IsChanged());
}

TEST_F(TaskSessionTest, StatementsAreStoredOnOneLineKeepingTheirMeaning) {
  TLobExportSession s;
  s.Where = "id > 5 -- big ones */ only\r\nand id < 9";
  s.Query = "select a,\r\n  b -- the name\r\nfrom t";
  s.SaveToFile(Task("job.elt"));
  const QByteArray text = ReadAll(Task("job.elt"));
  EXPECT_TRUE(text.contains("\r\nWhere=id > 5 /* big ones * / only */ and id < 9\r\n"))
      << text.constData();
  EXPECT_TRUE(text.contains("\r\nQuery=select a,   b /* the name */ from t\r\n"))
      << text.constData();
  TLobExportSession loaded;
  loaded.LoadFromFile(Task("job.elt"));
  EXPECT_EQ(loaded.Where, "id > 5 /* big ones * / only */ and id < 9");
  EXPECT_EQ(loaded.Query, "select a,   b /* the name */ from t");
  // The recent copy of a run writes the same.
  loaded.SaveToIni(Task("recent.elt"));
  EXPECT_TRUE(ReadAll(Task("recent.elt")).contains("Where=id > 5 /* big ones * / only */ and"));
}

// SaveToIni writes only the content. FileName stays empty, no .bak is made even when writing over
// an existing file, and the recent list stays empty.
TEST_F(TaskSessionTest, SaveToIniLeavesNameBackupAndListAlone) {
  TLobImportSession i;
  i.SetRecentStore(&Store);
  i.Table = "t";
  i.SaveToIni(Task("recent.ilt"));
  i.SaveToIni(Task("recent.ilt"));
  EXPECT_TRUE(i.FileName().isEmpty());
  EXPECT_FALSE(QFile::exists(Task("recent.ilt.bak")));
  EXPECT_EQ(Store.Count(), 0);
  EXPECT_TRUE(ReadAll(Task("recent.ilt")).contains("Table=t\r\n"));
}

// Comparing sessions of different kinds throws in both directions, with the message "Invalid type
// cast.". CreateSame returns an object of the same dynamic type; made from a default e, it
// compares equal to a default export session.
TEST_F(TaskSessionTest, SameAsRefusesTheOtherKind) {
  TLobExportSession e;
  TLobImportSession i;
  try {
    e.SameAs(i);
    FAIL() << "no exception";
  } catch (const EQuenbyError &error) {
    EXPECT_EQ(error.Message(), "Invalid type cast.");
  }
  EXPECT_THROW(i.SameAs(e), EQuenbyError);
  EXPECT_TRUE(e.CreateSame()->SameAs(TLobExportSession()));
  EXPECT_NE(dynamic_cast<TLobImportSession *>(i.CreateSame().get()), nullptr);
}

// Texts are compared case-sensitively. Saving a, which gives it a file name, does not change the
// result.
TEST_F(TaskSessionTest, SameAsComparesTextsExactly) {
  TLobExportSession a;
  TLobExportSession b;
  a.Table = "Table";
  b.Table = "table";
  EXPECT_FALSE(a.SameAs(b));
  b.Table = "Table";
  EXPECT_TRUE(a.SameAs(b));
  a.SaveToFile(Task("a.elt"));
  EXPECT_TRUE(a.SameAs(b)) << "the file name is not compared";
}

// The description is "From : " and the source, then CRLF, then "To : " and the folder. Table takes
// the source from Table and Query from Query, while FromType 2 drops the whole "From : " part,
// leaving "\r\nTo : /out". GetDescription equals DescribeContent until the session has a file
// name, and then returns that name.
TEST_F(TaskSessionTest, Descriptions) {
  const struct {
    TFromType fromType;
    const char *content;
  } cases[] = {
      {TFromType::Table, "From : t1\r\nTo : /out"},
      {TFromType::Query, "From : select 1\r\nTo : /out"},
      {TFromType(2), "\r\nTo : /out"},
  };
  for (const auto &c : cases) {
    TLobExportSession s;
    s.FromType = c.fromType;
    s.Table = "t1";
    s.Query = "select 1";
    s.UnloadFolder = "/out";
    EXPECT_EQ(s.DescribeContent(), c.content);
    EXPECT_EQ(s.GetDescription(), c.content);
  }
  TLobImportSession i;
  i.LoadFolder = "/in";
  i.Table = "t2";
  EXPECT_EQ(i.GetDescription(), "From : /in\r\nTo : t2");
  i.SaveToFile(Task("i.ilt"));
  EXPECT_EQ(i.GetDescription(), Task("i.ilt"));
}

// A session is empty when its folder field is empty or exactly "select a directory" and it has
// never been saved. The capitalised "Select a directory" does not count, and a save makes the
// session non-empty even with an empty folder. Export (UnloadFolder) and import (LoadFolder)
// follow the same rule.
TEST_F(TaskSessionTest, IsEmpty) {
  const struct {
    const char *folder;
    bool saved;
    bool empty;
  } cases[] = {
      {"", false, true}, {"select a directory", false, true},  {"/out", false, false},
      {"", true, false}, {"Select a directory", false, false},
  };
  for (const auto &c : cases) {
    TLobExportSession e;
    e.UnloadFolder = c.folder;
    TLobImportSession i;
    i.LoadFolder = c.folder;
    if (c.saved) {
      e.SaveToFile(Task("e.elt"));
      i.SaveToFile(Task("i.ilt"));
    }
    EXPECT_EQ(e.IsEmpty(), c.empty) << c.folder << c.saved;
    EXPECT_EQ(i.IsEmpty(), c.empty) << c.folder << c.saved;
  }
}

} // namespace
