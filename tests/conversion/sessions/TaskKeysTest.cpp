// Task files' keys: every key written, read and compared, in order and with
// its default; values written by hand and files of earlier versions.

#include "conversion/sessions/TaskSessionFixture.h"
#include "conversion/sessions/TaskSessionKeys.h"

#include <QFile>
#include <functional>
#include <vector>

using namespace sessiontest;
using testenv::ReadAll;
using testenv::WriteAll;

namespace {

// A change to one key of a task's table, named by the key.
template <class S> struct TKeyEdit {
  // Must equal a Name in S::Keys(); both sides are compared as Latin-1 strings.
  const char *Key;
  // Changes only that key, to a value the fill function does not set.
  std::function<void(S &)> Edit;
};

// For each key: a change to that key alone is seen by SameAs, and survives a
// save and a load. A key that is written but not read, read but not written,
// or left out of the comparison fails here; so does a key of the table that
// has no case, and a case that names no key.
template <class S>
void ExpectEachKeyRoundTrips(const std::vector<TKeyEdit<S>> &cases, void (*fill)(S &),
                             const QString &file) {
  // Names are gathered from both sides, so a key with no case and a case with no key are each
  // reported.
  QStringList keys;
  for (const TTaskKey<S> &key : S::Keys())
    keys << QString::fromLatin1(key.Name);
  QStringList tried;
  for (const TKeyEdit<S> &c : cases)
    tried << QString::fromLatin1(c.Key);
  for (const QString &key : keys)
    EXPECT_TRUE(tried.contains(key)) << "the key " << key.toStdString() << " has no case";
  for (const QString &key : tried)
    EXPECT_TRUE(keys.contains(key)) << "the case " << key.toStdString() << " is no key";

  // Base and changed are filled alike and only changed is edited, so any difference SameAs finds
  // comes from that one key.
  for (const TKeyEdit<S> &c : cases) {
    S base;
    fill(base);
    S changed;
    fill(changed);
    c.Edit(changed);
    // Fails when SameAs ignores the key.
    EXPECT_FALSE(changed.SameAs(base)) << c.Key;
    // Every case writes the same file, replacing the previous case's text.
    changed.SaveToFile(file);
    S loaded;
    loaded.LoadFromFile(file);
    // Fails when the key is lost on save or on load; the next check fails when the loaded value
    // falls back to the base one.
    EXPECT_TRUE(loaded.SameAs(changed)) << c.Key;
    EXPECT_FALSE(loaded.SameAs(base)) << c.Key;
  }
}

// FillExport gives FromType 1 and SubCount 250 (see the saved text below), so FromType 7, a value
// outside the named ones, and SubCount -3 must both survive the file as plain numbers.
TEST_F(TaskSessionTest, ExportKeysRoundTripOneByOne) {
  using S = TLobExportSession;
  ExpectEachKeyRoundTrips<S>(
      {
          {"FromType", [](S &s) { s.FromType = TFromType(7); }},
          {"Schema", [](S &s) { s.Schema = "other"; }},
          {"Table", [](S &s) { s.Table = QString::fromUtf8("T\xC3\xBC"); }},
          {"Where", [](S &s) { s.Where = "id = 1"; }},
          {"Query", [](S &s) { s.Query = "select 2"; }},
          {"LobField", [](S &s) { s.LobField = "blob"; }},
          {"NameType", [](S &s) { s.NameType = TNameType::ByField; }},
          {"NameField", [](S &s) { s.NameField = "n"; }},
          {"ExtType", [](S &s) { s.ExtType = TExtType::ByField; }},
          {"ExtField", [](S &s) { s.ExtField = "e"; }},
          {"Ext", [](S &s) { s.Ext = "dat"; }},
          {"UnloadFolder", [](S &s) { s.UnloadFolder = "/x"; }},
          {"SubFolderCreateType",
           [](S &s) { s.SetSubFolderCreateType(TSubFolderCreateType::Blocks); }},
          {"SubCount", [](S &s) { s.SubCount = -3; }},
          {"SubField", [](S &s) { s.SubField = "g"; }},
      },
      FillExport, Task("one.elt"));
}

// Ext is cleared rather than changed, so an empty value must also survive the file; the booleans
// are turned off because FillImport sets them on.
TEST_F(TaskSessionTest, ImportKeysRoundTripOneByOne) {
  using S = TLobImportSession;
  ExpectEachKeyRoundTrips<S>(
      {
          {"Schema", [](S &s) { s.Schema = "other"; }},
          {"Table", [](S &s) { s.Table = "t2"; }},
          {"LobField", [](S &s) { s.LobField = "b"; }},
          {"LoadFolder", [](S &s) { s.LoadFolder = "/y"; }},
          {"IncludeSubFolder", [](S &s) { s.IncludeSubFolder = false; }},
          {"NameField", [](S &s) { s.NameField = "k2"; }},
          {"IncludeNameExt", [](S &s) { s.IncludeNameExt = false; }},
          {"ImportType", [](S &s) { s.ImportType = TImportType::Insert; }},
          {"ExtType", [](S &s) { s.ExtType = TImportExtType::All; }},
          {"Ext", [](S &s) { s.Ext = QString(); }},
          {"UseMoreOptions", [](S &s) { s.UseMoreOptions = false; }},
          {"ExtensionField", [](S &s) { s.ExtensionField = "x"; }},
          {"FolderField", [](S &s) { s.FolderField = "f"; }},
          {"AfterLoadFolder", [](S &s) { s.AfterLoadFolder = false; }},
      },
      FillImport, Task("one.ilt"));
}

// Keys come in table order, each on its own line ending in CRLF, and values are written as they
// stand: quotes, equals signs, semicolons, hash signs and backslashes get no escaping.
TEST_F(TaskSessionTest, SavedExportFileText) {
  TLobExportSession s;
  FillExport(s);
  s.SaveToFile(Task("job.elt"));
  const QByteArray expected = "[Export]\r\n"
                              "FromType=1\r\n"
                              "Schema=Verk\xC3\xA4ufe\r\n"
                              "Table=a\"b = c\r\n"
                              "Where=id > 5 and name <> '[x]'\r\n"
                              "Query=select * from t where a = ';#x'\r\n"
                              "LobField=Data\r\n"
                              "NameType=1\r\n"
                              "NameField=\xE5\x90\x8D\xE5\x89\x8D\r\n"
                              "ExtType=1\r\n"
                              "ExtField=ext\r\n"
                              "Ext=.bin\r\n"
                              "UnloadFolder=/tmp/out dir/\\sub\r\n"
                              "SubFolderCreateType=2\r\n"
                              "SubCount=250\r\n"
                              "SubField=grp\r\n";
  EXPECT_EQ(ReadAll(Task("job.elt")), expected);
}

// IncludeNameExt is turned off to show a false boolean written as 0; true ones are written as 1.
TEST_F(TaskSessionTest, SavedImportFileText) {
  TLobImportSession s;
  FillImport(s);
  s.IncludeNameExt = false;
  s.SaveToFile(Task("job.ilt"));
  const QByteArray expected = "[Import]\r\n"
                              "Schema=public\r\n"
                              "Table=D\xC3\xA9j\xC3\xA0 vu\r\n"
                              "LobField=content\r\n"
                              "LoadFolder=/srv/in put/=files\r\n"
                              "IncludeSubFolder=1\r\n"
                              "NameField=key\r\n"
                              "IncludeNameExt=0\r\n"
                              "ImportType=1\r\n"
                              "ExtType=1\r\n"
                              "Ext=txt\r\n"
                              "UseMoreOptions=1\r\n"
                              "ExtensionField=extension\r\n"
                              "FolderField=folder\r\n"
                              "AfterLoadFolder=1\r\n";
  EXPECT_EQ(ReadAll(Task("job.ilt")), expected);
}

// An empty file and a file with only another section both reset every key FillExport set, since a
// load starts from the defaults rather than from the session's values.
TEST_F(TaskSessionTest, MissingKeysTakeTheirDefaults) {
  for (const QByteArray &text : {QByteArray(), QByteArray("[Other]\r\nTable=x\r\n")}) {
    WriteAll(Task("empty.elt"), text);
    TLobExportSession e;
    FillExport(e);
    e.LoadFromFile(Task("empty.elt"));
    EXPECT_TRUE(e.SameAs(TLobExportSession())) << text.constData();

    WriteAll(Task("empty.ilt"), text);
    TLobImportSession i;
    FillImport(i);
    i.LoadFromFile(Task("empty.ilt"));
    TLobImportSession expected;
    expected.UseMoreOptions = true; // files older than the key used both columns
    EXPECT_TRUE(i.SameAs(expected)) << text.constData();
  }
  // A file that does not exist also yields the defaults, and loading it does not create it.
  TLobExportSession missing;
  missing.LoadFromFile(Task("no such.elt"));
  EXPECT_TRUE(missing.SameAs(TLobExportSession()));
  EXPECT_FALSE(QFile::exists(Task("no such.elt")));
}

// A new import session has UseMoreOptions off, unlike a loaded file that lacks the key.
TEST_F(TaskSessionTest, NewSessionsStartEmpty) {
  TLobExportSession e;
  EXPECT_EQ(e.FileExt(), "elt");
  EXPECT_EQ(e.SectionName(), "Export");
  EXPECT_EQ(e.FileFilter(), "Export Lob Task (*.elt)|*.elt");
  EXPECT_TRUE(e.FileName().isEmpty());
  EXPECT_EQ(e.SubFolderCreateType(), TSubFolderCreateType::None);
  TLobImportSession i;
  EXPECT_EQ(i.FileExt(), "ilt");
  EXPECT_EQ(i.SectionName(), "Import");
  EXPECT_EQ(i.FileFilter(), "Import Lob Task (*.ilt)|*.ilt");
  EXPECT_FALSE(i.UseMoreOptions);
}

// Each file has the section name in lower case and an unknown key first, so section and key names
// match in any case and unknown keys are skipped. Only a number other than zero reads as true, so
// "True" and "yes" read as false; values are trimmed, an empty UseMoreOptions gives true, and a
// non-numeric ImportType gives Insert.
TEST_F(TaskSessionTest, HandWrittenValues) {
  const struct {
    const char *line;
    std::function<bool(const TLobImportSession &)> check;
  } cases[] = {
      {"IncludeSubFolder=True", [](auto &s) { return !s.IncludeSubFolder; }},
      {"IncludeSubFolder=1", [](auto &s) { return s.IncludeSubFolder; }},
      {"IncludeSubFolder=10", [](auto &s) { return s.IncludeSubFolder; }},
      {"IncludeSubFolder = 1 ", [](auto &s) { return s.IncludeSubFolder; }},
      {"IncludeSubFolder=", [](auto &s) { return !s.IncludeSubFolder; }},
      {"UseMoreOptions=", [](auto &s) { return s.UseMoreOptions; }},
      {"UseMoreOptions=0", [](auto &s) { return !s.UseMoreOptions; }},
      {"UseMoreOptions=yes", [](auto &s) { return !s.UseMoreOptions; }},
      {"ImportType=abc", [](auto &s) { return s.ImportType == TImportType::Insert; }},
      {"ImportType= 3 ", [](auto &s) { return s.ImportType == TImportType(3); }},
      {"importtype=2", [](auto &s) { return s.ImportType == TImportType(2); }},
      {"Table=  spaced  ", [](auto &s) { return s.Table == "spaced"; }},
  };
  for (const auto &c : cases) {
    WriteAll(Task("hand.ilt"), QByteArray("[import]\nUnknown=1\n") + c.line + "\n");
    TLobImportSession s;
    s.LoadFromFile(Task("hand.ilt"));
    EXPECT_TRUE(c.check(s)) << c.line;
  }
}

// SubFolderCreateType decides when it holds 0, 1 or 2; any other value, including a non-number or
// one as large as 99999999999, falls back to the old CreateSubFolder key, where 1 means Blocks and
// anything else None. ByField is set before loading to show that a file with neither key resets it
// to None.
TEST_F(TaskSessionTest, SubFolderModeOfOlderAndDamagedFiles) {
  const struct {
    const char *lines;
    TSubFolderCreateType mode;
  } cases[] = {
      {"SubFolderCreateType=2", TSubFolderCreateType::ByField},
      {"SubFolderCreateType=1", TSubFolderCreateType::Blocks},
      {"SubFolderCreateType=0\nCreateSubFolder=1", TSubFolderCreateType::None},
      {"SubFolderCreateType=7", TSubFolderCreateType::None},
      {"SubFolderCreateType=-5", TSubFolderCreateType::None},
      {"CreateSubFolder=1", TSubFolderCreateType::Blocks},
      {"CreateSubFolder=0", TSubFolderCreateType::None},
      {"CreateSubFolder=True", TSubFolderCreateType::None},
      {"", TSubFolderCreateType::None},
      {"SubFolderCreateType=abc\nCreateSubFolder=1", TSubFolderCreateType::Blocks},
      {"SubFolderCreateType=-1\nCreateSubFolder=1", TSubFolderCreateType::Blocks},
      {"SubFolderCreateType=99999999999\nCreateSubFolder=1", TSubFolderCreateType::Blocks},
  };
  for (const auto &c : cases) {
    WriteAll(Task("old.elt"), QByteArray("[Export]\n") + c.lines + "\n");
    TLobExportSession s;
    s.SetSubFolderCreateType(TSubFolderCreateType::ByField);
    s.LoadFromFile(Task("old.elt"));
    EXPECT_EQ(s.SubFolderCreateType(), c.mode) << c.lines;
  }
  // The old key is never written, and a save keeps it where it was.
  WriteAll(Task("old.elt"), "[Export]\r\nCreateSubFolder=1\r\n");
  // A file with only the old key keeps that line through a load and a save, and gains
  // SubFolderCreateType=1; a new session writes no old key.
  TLobExportSession s;
  s.LoadFromFile(Task("old.elt"));
  s.SaveToFile(Task("old.elt"));
  const QByteArray text = ReadAll(Task("old.elt"));
  EXPECT_TRUE(text.contains("CreateSubFolder=1\r\n"));
  EXPECT_TRUE(text.contains("SubFolderCreateType=1\r\n"));
  TLobExportSession fresh;
  fresh.SaveToFile(Task("fresh.elt"));
  EXPECT_FALSE(ReadAll(Task("fresh.elt")).contains("CreateSubFolder"));
}

// The setter keeps 0, 1 and 2 and stores None for any other value.
TEST_F(TaskSessionTest, SetSubFolderCreateTypeKeepsOnlyKnownModes) {
  const struct {
    int value;
    TSubFolderCreateType stored;
  } cases[] = {{0, TSubFolderCreateType::None},    {1, TSubFolderCreateType::Blocks},
               {2, TSubFolderCreateType::ByField}, {3, TSubFolderCreateType::None},
               {-1, TSubFolderCreateType::None},   {7, TSubFolderCreateType::None}};
  for (const auto &c : cases) {
    TLobExportSession s;
    s.SetSubFolderCreateType(TSubFolderCreateType(c.value));
    EXPECT_EQ(s.SubFolderCreateType(), c.stored) << c.value;
  }
}

} // namespace
