// The saved-task and recent-connection lists: file format, per-extension caps,
// and that a connection leaving the list takes exactly its own logon-option
// file with it.

#include "ConfigFolderFixture.h"

#include "app/Settings.h"
#include "db/MRUListFileStore.h"
#include "db/StoreInfoDesc.h"
#include "db/StoreInfoMRUList.h"
#include "platform/core/Exception.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using testenv::ReadAll;
using testenv::TempDir;
using testenv::WriteAll;

namespace {

// The helpers write real logon-option files, so the tests can check which of them
// TStoreInfoMRUList deletes.
class RecentListTest : public ConfigFolderTest {
protected:
  static QString ListFile(const QString &name) {
    // For example "postgres" gives recent_postgres_list.txt inside the configuration folder.
    return GetAppConfigFolder() + "recent_" + name + "_list.txt";
  }

  // A logon-option file in the configuration folder that exists on disk.
  static QString OptionFile(int n) {
    // The n in the name keeps each entry's file distinct, so a test can tell exactly which one was
    // deleted.
    const QString path = ForceAppConfigFolder() + QString("opt_%1.ini").arg(n);
    WriteAll(path, "[Postgres]\r\nServer=h\r\n");
    return path;
  }

  static TStoreInfoDesc Entry(int n, const QString &description) {
    TStoreInfoDesc entry;
    // Seconds are n modulo 60, padded to two digits: n 7 gives 09:05:07 and n 61 gives 09:05:01.
    entry.Time = QString("2022-04-11 09:05:%1").arg(n % 60, 2, 10, QChar('0'));
    entry.FileName = OptionFile(n);
    entry.Description = description;
    return entry;
  }

  // For example, Describe(3) is user3@localhost:5432:db. No description here contains a dot, so
  // all of them fall in one extension group.
  static QString Describe(int n) { return QString("user%1@localhost:5432:db").arg(n); }
};

} // namespace

// Only a dot in the text's final part counts, dot included in the result. A dot in a folder, or in
// the option file inside a description line, gives no group, while sales.2022 at the end gives
// .2022.
TEST(MRUListFileStoreTest, ExtensionGroups) {
  const struct {
    const char *text;
    const char *group;
  } cases[] = {
      {"/home/u/tasks/export.elt", ".elt"},
      {"C:\\tasks\\import.ilt", ".ilt"},
      {"/home/u/a.b/task", ""},
      {"C:\\a.b\\task", ""},
      {"no extension", ""},
      {"archive.tar.gz", ".gz"},
      {"2022-04-11 09:05:07|/cfg/Postgres_1.ini|postgres@localhost:5432:postgres", ""},
      {"2022-04-11 09:05:07|/cfg/Postgres_1.ini|postgres@localhost:5432:sales.2022", ".2022"},
      {"x.", "."},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TMRUListFileStore::ExtensionGroup(c.text), QString(c.group)) << c.text;
}

TEST(MRUListFileStoreTest, SixthTaskOfAKindDropsTheOldestOfThatKindOnly) {
  TempDir dir;
  const QString file = dir.File("sub/folder/saved_tasks.txt");
  // The capacity of 5 holds per extension group: five .elt entries plus two .ilt entries make
  // seven, and none is dropped.
  TMRUListFileStore store(file, 5);
  store.Add("/t/i1.ilt");
  for (int i = 1; i <= 5; ++i)
    store.Add(QString("/t/e%1.elt").arg(i));
  store.Add("/t/i2.ilt");
  EXPECT_EQ(store.Count(), 7);

  // Add returns the entries it dropped. The new .elt is the sixth of its group, so only the oldest
  // .elt goes and both .ilt entries stay.
  const QStringList dropped = store.Add("/t/e6.elt");
  EXPECT_EQ(dropped, QStringList{"/t/e1.elt"});
  // The file lists the newest entry first, with CR LF after every line, the last one included.
  EXPECT_EQ(ReadAll(file), QByteArray("/t/e6.elt\r\n/t/i2.ilt\r\n/t/e5.elt\r\n/t/e4.elt\r\n"
                                      "/t/e3.elt\r\n/t/e2.elt\r\n/t/i1.ilt\r\n"));
  // The folders were made for the file, private to the user.
  EXPECT_EQ(QFileInfo(dir.File("sub/folder")).permissions() & 0x0077, 0);

  TMRUListFileStore reread(file, 5);
  // A second store on the same file reads back the same order, so the saved form round-trips.
  EXPECT_EQ(reread.Items(), store.Items());
}

TEST(MRUListFileStoreTest, ContainsIgnoresCaseAndAddKeepsDuplicates) {
  TempDir dir;
  TMRUListFileStore store(dir.File("saved_tasks.txt"), 5);
  store.Add("/Tasks/Export.elt");
  EXPECT_TRUE(store.Contains("/tasks/export.ELT"));
  EXPECT_FALSE(store.Contains("/tasks/other.elt"));
  // Add does not consult Contains, so the same path added twice gives two rows.
  store.Add("/Tasks/Export.elt");
  EXPECT_EQ(store.Count(), 2);
}

TEST(MRUListFileStoreTest, ReadsEveryLineEndAndDeleteSaves) {
  TempDir dir;
  const QString file = dir.File("list.txt");
  // CR LF, LF and a lone CR each end a line, and the last line needs no end.
  WriteAll(file, "a.elt\r\nb.elt\nc.elt\rd.elt");
  TMRUListFileStore store(file, 5);
  EXPECT_EQ(store.Items(), (QStringList{"a.elt", "b.elt", "c.elt", "d.elt"}));
  // Delete rewrites the file at once, in the CR LF form.
  store.Delete(1);
  EXPECT_EQ(ReadAll(file), QByteArray("a.elt\r\nc.elt\r\nd.elt\r\n"));
  // Three items remain after the delete, so index 3 is past the end. Out-of-range indexes throw
  // EQuenbyError instead of being ignored.
  EXPECT_THROW(store.Get(3), EQuenbyError);
  EXPECT_THROW(store.Delete(-1), EQuenbyError);
}

TEST(MRUListFileStoreTest, MissingFileReadsEmptyAndWritesNothing) {
  TempDir dir;
  const QString file = dir.File("none.txt");
  TMRUListFileStore store(file, 5);
  EXPECT_EQ(store.Count(), 0);
  // Opening a store on a missing file does not create it.
  EXPECT_FALSE(QFile::exists(file));
}

TEST(MRUListFileStoreTest, LineBreakInsideAnEntryCannotSplitIt) {
  TempDir dir;
  const QString file = dir.File("list.txt");
  TMRUListFileStore store(file, 5);
  store.Add("/t/a\r\nb.elt");
  // The CR LF inside the entry turns into one blank on disk, so the reread store still holds a
  // single entry.
  EXPECT_EQ(TMRUListFileStore(file, 5).Items(), QStringList{"/t/a b.elt"});
}

// FromText splits at the first two bars, trims blanks and the line end, and leaves any later bar
// in the description. A line with fewer than two bars fails and, as the reset Time shows, clears
// all three fields.
TEST(StoreInfoDescTest, TextForm) {
  const struct {
    const char *line;
    bool ok;
    const char *time, *file, *description;
  } cases[] = {
      {"2022-04-11 09:05:07|/c/Postgres_1.ini|postgres@localhost:5432:postgres", true,
       "2022-04-11 09:05:07", "/c/Postgres_1.ini", "postgres@localhost:5432:postgres"},
      {"  t|f|d \r", true, "t", "f", "d"},
      {"t|f|a|b", true, "t", "f", "a|b"},
      {"t||", true, "t", "", ""},
      {"t|f", false, "", "", ""},
      {"garbage", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto &c : cases) {
    TStoreInfoDesc entry;
    entry.Time = "old";
    EXPECT_EQ(entry.FromText(c.line), c.ok) << c.line;
    EXPECT_EQ(entry.Time, QString(c.time)) << c.line;
    EXPECT_EQ(entry.FileName, QString(c.file)) << c.line;
    EXPECT_EQ(entry.Description, QString(c.description)) << c.line;
  }
  TStoreInfoDesc entry;
  entry.FromText("2022-04-11 09:05:07|/c/x.ini|u@h:1:d");
  EXPECT_EQ(entry.ToText(), "2022-04-11 09:05:07|/c/x.ini|u@h:1:d");
}

TEST_F(RecentListTest, SameDescriptionReplacesTheLineAndItsFile) {
  TStoreInfoMRUList list("postgres", 20);
  const TStoreInfoDesc first = Entry(1, Describe(1));
  const TStoreInfoDesc other = Entry(2, Describe(2));
  // again repeats first's description with a new option file. The list keeps one line per
  // description, so first's line leaves and its file is deleted with it.
  const TStoreInfoDesc again = Entry(3, Describe(1));
  list.Add(first);
  list.Add(other);
  list.Add(again);

  // The replacing line goes to the top, and other keeps its place below it.
  EXPECT_EQ(ReadAll(ListFile("postgres")),
            (again.ToText() + "\r\n" + other.ToText() + "\r\n").toUtf8());
  EXPECT_FALSE(QFile::exists(first.FileName));
  EXPECT_TRUE(QFile::exists(other.FileName));
  EXPECT_TRUE(QFile::exists(again.FileName));
  EXPECT_EQ(list.FindFileByDescription(Describe(1)), again.FileName);
}

TEST_F(RecentListTest, PastCapacityTheDroppedLineTakesExactlyItsOwnFile) {
  // Capacity 20, and every description here shares one extension group, so each add past the
  // twentieth drops the oldest line.
  TStoreInfoMRUList list("postgres", 20);
  QList<TStoreInfoDesc> added;
  for (int i = 1; i <= 25; ++i) {
    added << Entry(i, Describe(i));
    list.Add(added.last());
  }
  EXPECT_EQ(list.Count(), 20);
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(QFile::exists(added[i].FileName), i >= 5) << i;
  TStoreInfoDesc newest;
  list.Get(0, newest);
  EXPECT_EQ(newest.Description, Describe(25));

  TStoreInfoMRUList reread("postgres", 20);
  EXPECT_EQ(reread.Count(), 20);
}

// A database name with a "." puts its line in an extension group of its own,
// so the store drops a different line than the 20th; only the dropped line's
// file may go.
TEST_F(RecentListTest, ADottedDatabaseNeverCostsAnotherLineItsFile) {
  // Capacity 3 per group: the three plain lines fill their group, and the dotted line starts its
  // own, so four lines stay.
  TStoreInfoMRUList list("postgres", 3);
  QList<TStoreInfoDesc> plain;
  for (int i = 1; i <= 3; ++i) {
    plain << Entry(i, Describe(i));
    list.Add(plain.last());
  }
  const TStoreInfoDesc dotted = Entry(10, "u@h:5432:sales.2022");
  list.Add(dotted);
  EXPECT_EQ(list.Count(), 4);
  for (const TStoreInfoDesc &entry : plain)
    EXPECT_TRUE(QFile::exists(entry.FileName)) << entry.Description.toStdString();

  const TStoreInfoDesc fourth = Entry(4, Describe(4));
  // A fourth plain line pushes out the oldest plain one, plain[0]. Only its file goes, and the
  // dotted line and its file are untouched.
  list.Add(fourth);
  EXPECT_FALSE(QFile::exists(plain[0].FileName));
  EXPECT_TRUE(QFile::exists(plain[1].FileName));
  EXPECT_TRUE(QFile::exists(plain[2].FileName));
  EXPECT_TRUE(QFile::exists(dotted.FileName));
  EXPECT_TRUE(QFile::exists(fourth.FileName));
  // Every remaining line still has its file.
  TStoreInfoDesc entry;
  for (int i = 0; i < list.Count(); ++i) {
    list.Get(i, entry);
    EXPECT_TRUE(QFile::exists(entry.FileName)) << entry.Description.toStdString();
  }
}

TEST_F(RecentListTest, DamagedLinesAreSkipped) {
  const QString good1 = "2022-04-11 09:05:07|" + OptionFile(1) + "|" + Describe(1);
  const QString good2 = "2022-04-11 09:05:08|" + OptionFile(2) + "|" + Describe(2);
  // Besides two good lines, the file holds a line with one bar, an empty line and a line without
  // bars, all of which FromText rejects.
  WriteAll(ListFile("postgres"),
           (good1 + "\r\nhalf|line\r\n\r\n" + "nothing here\r\n" + good2 + "\r\n").toUtf8());

  TStoreInfoMRUList list("postgres", 20);
  ASSERT_EQ(list.Count(), 2);
  TStoreInfoDesc entry;
  list.Get(1, entry);
  EXPECT_EQ(entry.Description, Describe(2));
  EXPECT_EQ(list.FindFileByDescription(Describe(2)), GetAppConfigFolder() + "opt_2.ini");

  list.Add(Entry(3, Describe(3)));
  const QByteArray text = ReadAll(ListFile("postgres"));
  EXPECT_FALSE(text.contains("half|line"));
  EXPECT_FALSE(text.contains("nothing here"));
  // Adding rewrites the file from the parsed lines only: three entries, three CR LF ends.
  EXPECT_EQ(text.count("\r\n"), 3);
}

TEST_F(RecentListTest, DescriptionsWithEqualsAndLetterCaseFindTheirOwnFile) {
  TStoreInfoMRUList list("postgres", 20);
  // An = in a description, and two descriptions that differ only in case, must stay three separate
  // lines.
  const TStoreInfoDesc equals = Entry(1, "u@h:5432:a=b");
  const TStoreInfoDesc lower = Entry(2, "bob@h:5432:db");
  const TStoreInfoDesc upper = Entry(3, "Bob@h:5432:db");
  list.Add(equals);
  list.Add(lower);
  list.Add(upper);
  EXPECT_EQ(list.Count(), 3);

  TStoreInfoMRUList reread("postgres", 20);
  EXPECT_EQ(reread.FindFileByDescription("u@h:5432:a=b"), equals.FileName);
  EXPECT_EQ(reread.FindFileByDescription("bob@h:5432:db"), lower.FileName);
  EXPECT_EQ(reread.FindFileByDescription("Bob@h:5432:db"), upper.FileName);
  // Exact spellings find their own file. A spelling that matches neither exactly still finds
  // lower's file, so lookup falls back to ignoring case.
  EXPECT_EQ(reread.FindFileByDescription("BOB@h:5432:db"), lower.FileName);
  // No match at all gives an empty path.
  EXPECT_EQ(reread.FindFileByDescription("nobody@h:5432:db"), QString());
}

// The list file can be edited by hand: a line naming a file elsewhere must not
// make the program delete it.
TEST_F(RecentListTest, OnlyFilesInsideTheConfigurationFolderAreDeleted) {
  TempDir outside;
  const QString victim = outside.File("precious.ini");
  WriteAll(victim, "keep me");
  // The path names the configuration folder but climbs out of it with .., so it must count as
  // outside.
  const QString escaping = ForceAppConfigFolder() + "../escape.ini";
  WriteAll(escaping, "keep me too");
  WriteAll(
      ListFile("postgres"),
      QString("t|%1|%2\r\nt|%3|%4\r\n").arg(victim, Describe(1), escaping, Describe(2)).toUtf8());

  TStoreInfoMRUList list("postgres", 20);
  // Both adds replace the hand-edited lines by description, which would delete their files if
  // those lay inside the folder.
  list.Add(Entry(3, Describe(1)));
  list.Add(Entry(4, Describe(2)));
  EXPECT_TRUE(QFile::exists(victim));
  EXPECT_TRUE(QFile::exists(escaping));
  // The test removes escape.ini itself, since it was written beside the configuration folder.
  QFile::remove(escaping);

  // Inside the folder DeleteOptionFile does delete, and for a missing file it raises no error.
  TStoreInfoMRUList::DeleteOptionFile(OptionFile(9));
  EXPECT_FALSE(QFile::exists(GetAppConfigFolder() + "opt_9.ini"));
  TStoreInfoMRUList::DeleteOptionFile(GetAppConfigFolder() + "missing.ini"); // silent
}

TEST_F(RecentListTest, ListNameSelectsTheFile) {
  // Different list names use different files.
  TStoreInfoMRUList list("source_postgres", 20);
  list.Add(Entry(1, Describe(1)));
  EXPECT_TRUE(QFile::exists(ListFile("source_postgres")));
  EXPECT_FALSE(QFile::exists(ListFile("postgres")));
}
