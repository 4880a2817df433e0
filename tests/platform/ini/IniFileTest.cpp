/*
 * Pins the behaviour of the INI file class against real files in temporary folders. The tests
 * cover how lookups read sections and keys across line endings, case, spacing and comments, and
 * the exact bytes each write leaves behind. They also check boolean and integer conversions,
 * listing order and its cost, file and folder modes, the refusal of bad names and unusable paths,
 * and how writes reach the disk through one replace per write or per Update. Most tests write
 * bytes with WriteAll and open a fresh TIniFile on the path, so what is checked is what the file
 * holds, not another object's state.
 */
#include "platform/ini/IniFile.h"

#include "platform/core/Exception.h"
#include "support/Growth.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

using testenv::ReadAll;
using testenv::TempDir;
using testenv::WriteAll;

namespace {

// A default that no case stores, so getting it back shows the key was absent.
const QString Missing = QStringLiteral("<missing>");

// Turns octal mode bits into Qt permissions. Each owner bit sets the owner flag and its matching
// user flag, while group and other name one flag twice. For example, 0640 gives ReadOwner,
// ReadUser, WriteOwner, WriteUser and ReadGroup.
QFile::Permissions Mode(int octal) {
  QFile::Permissions result;
  const struct {
    int bit;
    QFile::Permission owner;
    QFile::Permission user;
  } bits[] = {
      {0400, QFile::ReadOwner, QFile::ReadUser},    {0200, QFile::WriteOwner, QFile::WriteUser},
      {0100, QFile::ExeOwner, QFile::ExeUser},      {0040, QFile::ReadGroup, QFile::ReadGroup},
      {0020, QFile::WriteGroup, QFile::WriteGroup}, {0010, QFile::ExeGroup, QFile::ExeGroup},
      {0004, QFile::ReadOther, QFile::ReadOther},   {0002, QFile::WriteOther, QFile::WriteOther},
      {0001, QFile::ExeOther, QFile::ExeOther},
  };
  for (const auto &b : bits)
    if (octal & b.bit)
      result |= QFile::Permissions(b.owner) | b.user;
  return result;
}

// The mode bits without Qt's "user" duplicates, for readable failures.
int ModeOf(const QString &path) {
  const QFile::Permissions p = QFileInfo(path).permissions();
  int octal = 0;
  // Walks the nine bits from 0400 down to 0001. A bit counts when its owner, group or other flag
  // is set; the user flags are masked off so they cannot light the owner bits.
  for (int bit = 0400; bit > 0; bit >>= 1)
    if (Mode(bit) & p & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser))
      octal |= bit;
  return octal;
}

} // namespace

// What a file on disk reads as: lookups across line endings, spacing, case,
// comments and odd lines.
TEST(TIniFile, ReadsWhatIsOnDisk) {
  // Each case writes its bytes to the same path and reads one key. Missing as the expected value
  // means the lookup must fall back to the default and ValueExists must be false.
  const struct {
    const char *name;
    QByteArray content;
    QString section, key, expected;
  } cases[] = {
      {"crlf", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"lf", "[A]\nk=v\nj=w\n", "A", "j", "w"},
      {"cr only", "[A]\rk=v\rj=w\r", "A", "j", "w"},
      {"mixed endings", "[A]\r\nk=v\nj=w\rl=x", "A", "l", "x"},
      {"no final line break", "[A]\r\nk=v", "A", "k", "v"},
      {"section case", "[Export]\r\nk=v\r\n", "EXPORT", "k", "v"},
      {"key case", "[A]\r\nTableName=t\r\n", "a", "tablename", "t"},
      {"hand-edited spacing", "  [ A ]  \r\n  Key =  some value \t\r\n", "A", "key", "some value"},
      {"equals inside value", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
      {"empty value is not missing", "[A]\r\nk=\r\n", "A", "k", ""},
      {"bom skipped", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", "v"},
      {"utf-8 value", "[A]\r\nk=Grüße\r\n", "A", "k", QStringLiteral("Grüße")},
      {"semicolon comment", "[A]\r\n;k=v\r\n", "A", ";k", Missing},
      {"hash comment", "[A]\r\n#k=v\r\n", "A", "#k", Missing},
      {"key before any section", "k=v\r\n[A]\r\n", "A", "k", Missing},
      {"key of another section", "[A]\r\nk=v\r\n[B]\r\n", "B", "k", Missing},
      {"first of duplicate keys", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "1"},
      {"duplicate sections merge", "[A]\r\nk=1\r\n[B]\r\n[a]\r\nj=2\r\n", "A", "j", "2"},
      {"unclosed header is no section", "[A\r\nk=v\r\n", "A", "k", Missing},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.File("read.ini");
    WriteAll(path, c.content);
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(c.section, c.key, Missing), c.expected);
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected != Missing);
  }
}

// Every write rewrites the whole file; these pin the exact bytes, so that
// comments, order, spacing of untouched lines and the line ending survive.
TEST(TIniFile, WritesKeepTheRestOfTheFile) {
  using Op = std::function<void(TIniFile &)>;
  // Each case starts from before, or from no file when it is empty, runs one operation and
  // compares the whole file with after, byte for byte. Together they show that a new file gets CR
  // LF, an existing file keeps its own ending, and a BOM is dropped.
  const struct {
    const char *name;
    QByteArray before;
    Op op;
    QByteArray after;
  } cases[] = {
      {"new file is CR LF", "", [](TIniFile &i) { i.WriteString("Export", "Table", "t1"); },
       "[Export]\r\nTable=t1\r\n"},
      {"update keeps key spelling and neighbours",
       "; my notes\r\n[Export]\r\n  Table = old  \r\nSchema = s\r\n",
       [](TIniFile &i) { i.WriteString("EXPORT", "table", "new"); },
       "; my notes\r\n[Export]\r\nTable=new\r\nSchema = s\r\n"},
      {"new key goes after the section's last key", "[A]\r\nk=1\r\n\r\n; about B\r\n[B]\r\nx=9\r\n",
       [](TIniFile &i) { i.WriteString("a", "j", "2"); },
       "[A]\r\nk=1\r\nj=2\r\n\r\n; about B\r\n[B]\r\nx=9\r\n"},
      {"new key in an empty section", "[A]\r\n[B]\r\n",
       [](TIniFile &i) { i.WriteString("A", "k", "v"); }, "[A]\r\nk=v\r\n[B]\r\n"},
      {"new section at the end after a blank line", "[A]\r\nk=1\r\n",
       [](TIniFile &i) { i.WriteString("B", "j", "2"); }, "[A]\r\nk=1\r\n\r\n[B]\r\nj=2\r\n"},
      {"value trimmed when written", "", [](TIniFile &i) { i.WriteString("A", " k ", "  v  "); },
       "[A]\r\nk=v\r\n"},
      {"line breaks become one blank each", "",
       [](TIniFile &i) { i.WriteString("A", "k", "one\r\ntwo\nthree\rfour\n"); },
       "[A]\r\nk=one two three four\r\n"},
      {"LF file stays LF", "[A]\nk=1\n", [](TIniFile &i) { i.WriteString("A", "j", "2"); },
       "[A]\nk=1\nj=2\n"},
      {"CR file stays CR", "[A]\rk=1\r", [](TIniFile &i) { i.WriteString("A", "k", "2"); },
       "[A]\rk=2\r"},
      {"bom dropped on rewrite", "\xEF\xBB\xBF[A]\r\nk=1\r\n",
       [](TIniFile &i) { i.WriteString("A", "k", "2"); }, "[A]\r\nk=2\r\n"},
      {"erase section with its comments", "[A]\r\nk=1\r\n; a\r\n[B]\r\nj=2\r\n[a]\r\nl=3\r\n",
       [](TIniFile &i) { i.EraseSection("A"); }, "[B]\r\nj=2\r\n"},
      {"delete key everywhere in its section", "[A]\r\nk=1\r\nK = 2\r\nj=3\r\n[B]\r\nk=4\r\n",
       [](TIniFile &i) { i.DeleteKey("A", "k"); }, "[A]\r\nj=3\r\n[B]\r\nk=4\r\n"},
      {"booleans and integers", "",
       [](TIniFile &i) {
         i.WriteBool("A", "yes", true);
         i.WriteBool("A", "no", false);
         i.WriteInteger("A", "n", -42);
         i.WriteInt64("A", "big", 5000000000LL);
       },
       "[A]\r\nyes=1\r\nno=0\r\nn=-42\r\nbig=5000000000\r\n"},
  };
  TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.File("write.ini");
    // Removing the file first makes the empty-before cases start from no file at all, not from the
    // last case's output.
    QFile::remove(path);
    if (!c.before.isEmpty())
      WriteAll(path, c.before);
    TIniFile ini(path);
    c.op(ini);
    EXPECT_EQ(ReadAll(path), c.after);
  }
}

TEST(TIniFile, ValueReadsBackAsWritten) {
  TempDir dir;
  const QString path = dir.File("x.ini");
  // Values that look like INI syntax, such as an equals sign, a semicolon or a bracketed header,
  // must still read back whole.
  const QString values[] = {
      "", "plain", "a=b;c", "C:\\data\\files", QStringLiteral("日本語 ünï"), "[not a section]"};
  for (const QString &value : values) {
    TIniFile(path).WriteString("S", "k", value);
    EXPECT_EQ(TIniFile(path).ReadString("S", "k", Missing), value);
  }
}

TEST(TIniFile, BooleansTrueOnlyWhenFirstCharacterIsOne) {
  // ReadBool looks at the first character after trimming: "10" and " 1 " are true, while "True"
  // and "-1" are false. An empty value or an absent key gives the default.
  const struct {
    QByteArray stored;
    bool withFalseDefault, withTrueDefault;
  } cases[] = {
      {"1", true, true},    {"10", true, true},     {"0", false, false},
      {"-1", false, false}, {"True", false, false}, {"yes", false, false},
      {"", false, true},    {" 1 ", true, true},    {"<none>", false, true},
  };
  TempDir dir;
  const QString path = dir.File("b.ini");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored.constData());
    WriteAll(path, c.stored == "<none>" ? QByteArray("[A]\r\n") : "[A]\r\nk=" + c.stored + "\r\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadBool("A", "k", false), c.withFalseDefault);
    EXPECT_EQ(ini.ReadBool("A", "k", true), c.withTrueDefault);
  }
}

TEST(TIniFile, IntegersFallBackToTheDefault) {
  // Both integer reads take decimal, $ hex, 0x hex and surrounding spaces. 5000000000 does not fit
  // an int, so ReadInteger falls back to -1 while ReadInt64 takes it. Trailing text, fractions and
  // empty values give the default.
  const struct {
    QByteArray stored;
    int asInt;
    qint64 asInt64;
  } cases[] = {
      {"42", 42, 42},    {"-7", -7, -7},   {" 12 ", 12, 12},
      {"$1F", 31, 31},   {"0x10", 16, 16}, {"5000000000", -1, 5000000000LL},
      {"12abc", -1, -1}, {"", -1, -1},     {"1.5", -1, -1},
  };
  TempDir dir;
  const QString path = dir.File("i.ini");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored.constData());
    WriteAll(path, "[A]\r\nk=" + c.stored + "\r\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("A", "k", -1), c.asInt);
    EXPECT_EQ(ini.ReadInt64("A", "k", -1), c.asInt64);
  }
}

TEST(TIniFile, SectionsListedInFileOrder) {
  TempDir dir;
  const QString path = dir.File("s.ini");
  // [B] and [b] are one section under case-blind names while [a] is another. ReadSections lists
  // each once under the spelling met first. Keys merge across both headers, the first z=1 wins
  // over z=3, "A = 2" comes back trimmed, and the "; c=0" line is no key.
  WriteAll(path, "[B]\r\nz=1\r\n; c=0\r\nA = 2\r\nz=3\r\n[a]\r\nm=4\r\n[b]\r\ny=5\r\n[Empty]\r\n");
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadSections(), QStringList({"B", "a", "Empty"}));
  EXPECT_EQ(ini.ReadSection("b"), QStringList({"z", "A", "y"}));
  EXPECT_EQ(ini.ReadSectionValues("B"), QStringList({"z=1", "A=2", "y=5"}));
  EXPECT_TRUE(ini.SectionExists("EMPTY"));
  EXPECT_TRUE(ini.ReadSection("Empty").isEmpty());
  EXPECT_FALSE(ini.SectionExists("Nope"));
}

// Reads of a missing file see nothing, and erasing from it changes nothing, so no file is created.
TEST(TIniFile, MissingFileReadsEmptyAndIsNotCreatedByReadsOrNoOps) {
  TempDir dir;
  const QString path = dir.File("none.ini");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("A", "k", "def"), "def");
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_TRUE(ini.ReadSections().isEmpty());
  ini.EraseSection("A");
  ini.DeleteKey("A", "k");
  EXPECT_FALSE(QFile::exists(path));
}

// The write creates one/two, and only three.ini is left there afterwards, with no temporary file
// beside it.
TEST(TIniFile, WriteCreatesMissingFoldersAndLeavesNoTemporaryFile) {
  TempDir dir;
  const QString path = dir.File("one/two/three.ini");
  TIniFile(path).WriteString("A", "k", "v");
  EXPECT_EQ(TIniFile(path).ReadString("A", "k"), "v");
  EXPECT_EQ(QDir(dir.File("one/two")).entryList(QDir::Files), QStringList({"three.ini"}));
}

// ModeOf drops Qt's user flags, so the checks are on plain octal bits. The normal file need only
// be readable and writable by its owner, whatever else the umask allows.
TEST(TIniFile, FileModes) {
  TempDir dir;
  const QString normal = dir.File("normal.ini");
  TIniFile(normal).WriteString("A", "k", "v");
  EXPECT_EQ(ModeOf(normal) & 0600, 0600);

  const QString privateFile = dir.File("secret/sub/logon.ini");
  // Private mode gives the file 0600 and each folder it makes 0700.
  TIniFile(privateFile, TIniFileMode::Private).WriteString("A", "Password", "x");
  EXPECT_EQ(ModeOf(privateFile), 0600);
  EXPECT_EQ(ModeOf(dir.File("secret")), 0700);
  EXPECT_EQ(ModeOf(dir.File("secret/sub")), 0700);

  // A rewrite keeps the mode the user gave the file...
  ASSERT_TRUE(QFile::setPermissions(normal, Mode(0640)));
  TIniFile(normal).WriteString("A", "k", "w");
  EXPECT_EQ(ModeOf(normal), 0640);

  // ...except that a file holding a password is narrowed to its owner.
  TIniFile loose(normal);
  // SetPrivate on an object for the existing 0640 file narrows it to 0600 at the next write.
  loose.SetPrivate(true);
  loose.WriteString("A", "Password", "y");
  EXPECT_EQ(ModeOf(normal), 0600);
}

TEST(TIniFile, BadNamesAreRefusedAndTheFileIsUntouched) {
  TempDir dir;
  const QString path = dir.File("bad.ini");
  WriteAll(path, "[A]\r\nk=v\r\n");
  // The refused names are empty or blank keys, keys holding an equals sign, a line break, a header
  // look or a comment mark, and sections holding a closing bracket or a line break. The file is
  // compared at the end to show none of them wrote.
  const struct {
    QString section, key;
  } cases[] = {{"A", ""},   {"A", "  "}, {"A", "a=b"}, {"A", "a\nb"},  {"A", "[x]"},
               {"A", ";c"}, {"A", "#c"}, {"x]y", "k"}, {"x\r\ny", "k"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.section.toStdString() + "/" + c.key.toStdString());
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteString(c.section, c.key, "v2"), EQuenbyError);
  }
  EXPECT_EQ(ReadAll(path), "[A]\r\nk=v\r\n");
}

TEST(TIniFile, UnreadableOrUnwritablePathsRaise) {
  TempDir dir;
  // A folder in place of the file cannot be read.
  QDir().mkpath(dir.File("folder.ini"));
  // Construction alone raises here, so the failure shows when the object is made, not at the first
  // lookup.
  EXPECT_THROW(TIniFile{dir.File("folder.ini")}, EQuenbyError);
  // A file in place of a folder cannot be created.
  WriteAll(dir.File("plain"), "x");
  // Making the object succeeds because the file is only missing. The write raises because it
  // cannot make a folder under a plain file.
  TIniFile ini(dir.File("plain/sub/a.ini"));
  EXPECT_THROW(ini.WriteString("A", "k", "v"), EQuenbyError);
}

// A task file can hold any number of sections, and a section any number of
// keys: listing them, each name once whatever its case, takes time linear in
// the file.
TEST(TIniFile, ListsTakeTimeLinearInTheNamesListed) {
  TempDir dir;
  // [S], then one line for each name x0, x1, ... and again for X0, X1, ...
  auto fileOf = [](int n, const QByteArray &before, const QByteArray &after) {
    QByteArray text = "[S]\r\n";
    for (const char *start : {"x", "X"})
      for (int i = 0; i < n; ++i)
        text += before + start + QByteArray::number(i) + after + "\r\n";
    return text;
  };
  const struct {
    const char *Name;
    QByteArray Before, After;
    std::function<QStringList(const TIniFile &)> List;
  } cases[] = {
      {"sections", "[", "]", [](const TIniFile &ini) { return ini.ReadSections(); }},
      {"keys", "", "=v", [](const TIniFile &ini) { return ini.ReadSection("s"); }},
      {"values", "", "=v", [](const TIniFile &ini) { return ini.ReadSectionValues("s"); }},
  };
  // For each case, two files of 20000 and 80000 names are written first and named by their size,
  // so list can open the one asked for.
  const int n = 20000;
  for (const auto &c : cases) {
    for (const int size : {n, 4 * n})
      WriteAll(dir.File(QString::number(size)), fileOf(size, c.Before, c.After));
    auto list = [&](int size) {
      const QStringList names = c.List(TIniFile(dir.File(QString::number(size))));
      // Names are listed once whatever their case, so x0 and X0 count as one and size names are
      // expected. ReadSections also lists the leading S, which adds one.
      ASSERT_EQ(names.size(), size + (names.value(0) == "S" ? 1 : 0)) << c.Name;
    };
    SCOPED_TRACE(c.Name);
    testenv::ExpectLinearGrowth(list, n);
  }
}

// Every single write is in the file at once, through one atomic replace; an
// update of many keys replaces the file once, and a nested one adds nothing.
TEST(TIniFile, WritesReplaceTheFileOnceEachOrOncePerUpdate) {
  TempDir dir;
  const QString path = dir.File("many.ini");
  TIniFile ini(path);
  // Each of the 50 single writes must already be on disk when a fresh object reads it on the next
  // line, and each costs one replace.
  const int single = testenv::CountReplacements(path, [&] {
    for (int i = 0; i < 50; ++i) {
      ini.WriteInteger("A", QString("k%1").arg(i), i);
      ASSERT_EQ(TIniFile(path).ReadInteger("A", QString("k%1").arg(i), -1), i);
    }
  });
  EXPECT_EQ(single, 50);

  const int updated = testenv::CountReplacements(path, [&] {
    // Inside Update, 200 writes and a nested Update reach the file only when the outer one ends,
    // through a single replace. A fresh reader inside still sees no B.
    ini.Update([&] {
      for (int i = 0; i < 200; ++i)
        ini.WriteInteger("B", QString("k%1").arg(i), i);
      ini.Update([&] { ini.WriteString("C", "inner", "x"); });
      EXPECT_FALSE(TIniFile(path).SectionExists("B")) << "written before the update ended";
    });
  });
  EXPECT_EQ(updated, 1);
  const TIniFile back(path);
  EXPECT_EQ(back.ReadSection("B").size(), 200);
  EXPECT_EQ(back.ReadString("C", "inner"), "x");
  // With hidden entries listed too, the folder holds only the file itself.
  EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({"many.ini"}));
}

// Writes made before a failure inside an update still reach the file, as they
// would have one by one; an update with no change leaves the file alone.
TEST(TIniFile, UpdateThatFailsKeepsItsEarlierWritesAndAnEmptyOneWritesNothing) {
  TempDir dir;
  const QString path = dir.File("part.ini");
  TIniFile ini(path);
  // The first write is kept although the second raises for its name, and the error still leaves
  // Update.
  EXPECT_THROW(ini.Update([&] {
    ini.WriteString("A", "good", "1");
    ini.WriteString("A", "bad=name", "2");
  }),
               EQuenbyError);
  EXPECT_EQ(TIniFile(path).ReadSectionValues("A"), QStringList({"good=1"}));
  // An Update that writes nothing does not replace the file at all.
  EXPECT_EQ(testenv::CountReplacements(path, [&] { ini.Update([] {}); }), 0);
}

// A settings file kept elsewhere behind a link stays there.
TEST(TIniFile, WriteThroughALinkReplacesItsTarget) {
  TempDir dir;
  QDir().mkpath(dir.File("real"));
  WriteAll(dir.File("real/conf.ini"), "[A]\r\nk=1\r\n");
  ASSERT_TRUE(QFile::link(dir.File("real/conf.ini"), dir.File("conf.ini")));
  // The write lands in real/conf.ini and leaves conf.ini a link rather than a plain file.
  TIniFile(dir.File("conf.ini")).WriteString("A", "k", "2");
  EXPECT_TRUE(QFileInfo(dir.File("conf.ini")).isSymLink());
  EXPECT_EQ(ReadAll(dir.File("real/conf.ini")), "[A]\r\nk=2\r\n");
}
