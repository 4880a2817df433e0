// The importer against the test server: inserts and updates, the keys a file
// name gives, the file selection, the extension and folder columns, date
// keys, and text and binary content stored byte for byte.

#include "conversion/import/LobImporterFixture.h"

#include "app/Log.h"
#include "app/MemoryLogAppender.h"

using namespace importtest;

namespace {

// The files are taken in code-point order of their names: 007.bin, 12.bin, 1_000.dat, 7.bin,
// 8.bin, abc.dat. Keys are read as numbers, so 007 and 7 both give 7, and 1_000 is stored as 1000.
TEST_F(LobImporterTest, InsertsOneRowPerFileWithNumericKeys) {
  const QString table =
      Table("numeric", "seq serial, id bigint PRIMARY KEY, data bytea, ext text, dir text");
  const QByteArray a = RandomBytes(3000, 1), b = RandomBytes(10, 2), c = RandomBytes(77, 3),
                   d = RandomBytes(5, 4), e = RandomBytes(9, 5);
  Put(Dir.Path(), "007.bin", a);
  Put(Dir.Path(), "12.bin", b);
  Put(Dir.Path(), "1_000.dat", c);
  const QString seven = Put(Dir.Path(), "7.bin", d); // the same key as 007: rejected by the server
  Put(Dir.Path(), "8.bin", e);
  const QString abc = Put(Dir.Path(), "abc.dat", "x");

  TLobImportSession task = Task(table, Dir.Path());
  const TRunResult result = Run(task);

  // Total counts the two failing files as well; Done and Failed split the six as 4 and 2.
  EXPECT_EQ(result.Total, 6);
  EXPECT_EQ(result.Done, 4);
  EXPECT_EQ(result.Failed, 2);
  ASSERT_EQ(result.Errors.size(), 2);
  // Each record error is the file's full path, a CRLF, then the reason.
  EXPECT_TRUE(result.Errors[0].startsWith(seven + "\r\n")) << result.Errors[0].toStdString();
  EXPECT_TRUE(result.Errors[0].contains("duplicate key")) << result.Errors[0].toStdString();
  // A file failing after a rejected statement is still a key failure of its own.
  EXPECT_EQ(result.Errors[1], abc + "\r\n\"abc\" can not insert to field \"id\"");
  // ErrorText keeps the last record error of the run, which here is the key failure of abc.dat.
  EXPECT_EQ(result.ErrorText, result.Errors[1]);
  // Read on another connection: each file was committed, the one after the
  // rejected statement too.
  EXPECT_EQ(Hashes(table),
            QStringList({Entry("1000", c), Entry("12", b), Entry("7", a), Entry("8", e)}));
  // The serial seq shows the insert order. Tracing the name order above, 7.bin and abc.dat add no
  // row, which leaves 7, 12, 1000, 8.
  EXPECT_EQ(Column(QString("SELECT id::text FROM %1.numeric ORDER BY seq").arg(Schema())),
            QStringList({"7", "12", "1000", "8"}));
}

// Rows exist before the run, and the import type is Update, so each file can only fill the data of
// a row whose key matches.
TEST_F(LobImporterTest, UpdatesTheRowsOfTextKeys) {
  const QString table = Table("textkeys", "id text, data bytea");
  Admin().Exec(QString("INSERT INTO %1.textkeys (id) VALUES ('report.2020.pdf'), ('report'), "
                       "('other.txt')")
                   .arg(Schema()));
  const QByteArray report = RandomBytes(400, 7), other = RandomBytes(20, 8);
  Put(Dir.Path(), "report.2020.pdf", report);
  Put(Dir.Path(), "other.txt", other);
  Put(Dir.Path(), "missing.bin", "no row has this key");

  TLobImportSession task = Task(table, Dir.Path());
  task.ImportType = TImportType::Update;
  task.IncludeNameExt = true;
  // With the extension kept, the keys are report.2020.pdf, other.txt and missing.bin, so the row
  // keyed 'report' is not reached.
  TRunResult result = Run(task);
  EXPECT_EQ(result.Done, 3); // a key without a row changes nothing and is no error
  EXPECT_EQ(result.Failed, 0);
  // "report=null" comes from the coalesce in Hashes, which this row hits because its data is still
  // NULL.
  EXPECT_EQ(Hashes(table), QStringList({Entry("other.txt", other), Entry("report.2020.pdf", report),
                                        "report=null"}));

  // Without the extension, the key ends at the first dot: report.2020.pdf gives 'report', and
  // other.txt gives 'other', which no row has, so other.txt's row keeps the first run's data.
  task.IncludeNameExt = false;
  result = Run(task);
  EXPECT_EQ(result.Done, 3);
  EXPECT_EQ(Hashes(table), QStringList({Entry("other.txt", other), Entry("report.2020.pdf", report),
                                        Entry("report", report)}));
}

TEST_F(LobImporterTest, SelectsFilesByExtensionAndRecursion) {
  const QString table = Table("selection", "id text, data bytea");
  // The names cover a capitalised extension, a trailing tilde, two folder depths and a name
  // starting with a dot.
  for (const char *name : {"a.txt", "b.TXT", "c.dat", "c.txt~", "sub/d.txt", "sub/deeper/e.txt",
                           "sub/f.dat", ".DS_Store"})
    Put(Dir.Path(), name, name);

  // Each case pairs an extension filter and recursion with the sorted keys expected. "txt" skips
  // b.TXT and c.txt~, so the match is exact and case-sensitive. A leading dot in ".txt" is
  // accepted. An empty filter takes c.dat and c.txt~, both keyed c, but not .DS_Store.
  struct {
    const char *ext;
    bool recursive;
    QStringList keys;
  } cases[] = {
      {"txt", false, {"a"}},
      {".txt", true, {"a", "d", "e"}},
      {"", false, {"a", "b", "c", "c"}},
      {"dat", true, {"c", "f"}},
  };
  for (const auto &c : cases) {
    // The table is shared by the cases, so each one starts empty.
    Admin().Exec(QString("TRUNCATE %1.selection").arg(Schema()));
    TLobImportSession task = Task(table, Dir.Path());
    task.Ext = c.ext;
    task.IncludeSubFolder = c.recursive;
    const TRunResult result = Run(task);
    // Total equals the number of keys, so files the filter skips are not counted at all.
    EXPECT_EQ(result.Total, c.keys.size()) << c.ext;
    EXPECT_EQ(result.Failed, 0) << c.ext;
    EXPECT_EQ(Column(QString("SELECT id FROM %1.selection ORDER BY id").arg(Schema())), c.keys)
        << c.ext << " " << c.recursive;
  }
}

// Every column name must be quoted for the statements to parse. The folder and the LOB field are
// also set from names that need quoting.
TEST_F(LobImporterTest, StoresExtensionAndFolderInQuotedColumns) {
  // Column names that only work quoted: blanks, capitals, a double quote.
  const QString table = Table("More \"Options\"", "\"Key Name\" text, \"File \"\"Data\"\"\" bytea, "
                                                  "\"Ext\" text, \"Dir\" text");
  const QString in = Dir.Path() + "/in";
  const QByteArray pdf = RandomBytes(100, 11);
  Put(in, "x/y/a.pdf", pdf);
  Put(in, "b.png", "png");

  // A trailing slash, a doubled slash and a ".." in the folder all give the same folder column as
  // the plain path. With AfterLoadFolder set, only the file's last folder name is stored: "y" for
  // x/y/a.pdf and "in" for b.png.
  struct {
    QString folder;
    bool afterLoadFolder;
    QStringList rows;
  } cases[] = {
      {in, false, {"a|pdf|" + in + "/x/y", "b|png|" + in}},
      {in + "/", false, {"a|pdf|" + in + "/x/y", "b|png|" + in}},
      {in + "//x/..//", false, {"a|pdf|" + in + "/x/y", "b|png|" + in}},
      {in, true, {"a|pdf|y", "b|png|in"}},
      {in + "/", true, {"a|pdf|y", "b|png|in"}},
  };
  for (const auto &c : cases) {
    Admin().Exec(QString("TRUNCATE %1.\"More \"\"Options\"\"\"").arg(Schema()));
    TLobImportSession task = Task(table, c.folder);
    task.LobField = "File \"Data\"";
    task.NameField = "Key Name";
    task.IncludeSubFolder = true;
    task.UseMoreOptions = true;
    task.ExtensionField = "Ext";
    task.FolderField = "Dir";
    task.AfterLoadFolder = c.afterLoadFolder;
    const TRunResult result = Run(task);
    EXPECT_EQ(result.Done, 2) << result.ErrorText.toStdString();
    EXPECT_EQ(Column(QString("SELECT \"Key Name\" || '|' || \"Ext\" || '|' || \"Dir\" FROM "
                             "%1.\"More \"\"Options\"\"\" ORDER BY 1")
                         .arg(Schema())),
              c.rows)
        << c.folder.toStdString();
  }
  // The key, extension and folder checks never read the content, so its bytes are compared here by
  // hash.
  EXPECT_EQ(Admin().Value(QString("SELECT encode(sha256(\"File \"\"Data\"\"\"), 'hex') FROM "
                                  "%1.\"More \"\"Options\"\"\" WHERE \"Key Name\" = 'a'")
                              .arg(Schema())),
            Sha256Hex(pdf).toUtf8());
}

TEST_F(LobImporterTest, UpdatesExtensionAndFolderToo) {
  const QString table = Table("updmore", "id int, data bytea, ext text, dir text");
  // The row starts with NULL data and 'old' in both extra columns; the update must replace all
  // three.
  Admin().Exec(QString("INSERT INTO %1.updmore VALUES (1, NULL, 'old', 'old')").arg(Schema()));
  Put(Dir.Path(), "sub/1.jpeg", "jpeg");
  TLobImportSession task = Task(table, Dir.Path());
  task.ImportType = TImportType::Update;
  task.IncludeSubFolder = true;
  task.UseMoreOptions = true;
  task.ExtensionField = "ext";
  task.FolderField = "dir";
  task.AfterLoadFolder = true;
  EXPECT_EQ(Run(task).Done, 1);
  // Key 1 comes from 1.jpeg, ext gets "jpeg" without the dot, and dir gets "sub" because
  // AfterLoadFolder is set.
  EXPECT_EQ(Column(QString("SELECT id || '|' || convert_from(data, 'UTF8') || '|' || ext || '|' "
                           "|| dir FROM %1.updmore")
                       .arg(Schema())),
            QStringList({"1|jpeg|jpeg|sub"}));
}

TEST_F(LobImporterTest, RefusesOverlappingColumnsBeforeTheRun) {
  const QString table = Table("overlap", "id text, data bytea, ext text");
  Put(Dir.Path(), "a.bin", "a");
  // The cases run the checks in turn: extension against LOB, folder against LOB (with a valid
  // extension field), then name against LOB with the extra fields empty.
  struct {
    const char *name, *extension, *folder;
    const char *message;
  } cases[] = {
      {"id", "data", "",
       "The extension field \"data\" is also the LOB field; choose another "
       "field for the file extensions."},
      {"id", "ext", "data",
       "The folder field \"data\" is also the LOB field; choose another "
       "field for the folders."},
      {"data", "", "",
       "The name field \"data\" is also the LOB field; choose another field "
       "for the file names."},
  };
  for (const auto &c : cases) {
    TLobImportSession task = Task(table, Dir.Path());
    task.NameField = c.name;
    task.UseMoreOptions = true;
    task.ExtensionField = c.extension;
    task.FolderField = c.folder;
    EXPECT_EQ(RunFailure(task), c.message);
  }
  // No case stored a row, so each refusal came before any file was imported.
  EXPECT_EQ(Admin().Value(QString("SELECT count(*) FROM %1.overlap").arg(Schema())), "0");

  // Without the further options those fields play no part.
  TLobImportSession task = Task(table, Dir.Path());
  // Both fields name the LOB column, yet the run succeeds because UseMoreOptions is left false.
  task.ExtensionField = "data";
  task.FolderField = "data";
  EXPECT_EQ(Run(task).Done, 1);
}

TEST_F(LobImporterTest, DateKeysKeepTheFirstLayoutAndNeverBecome1900) {
  const QString table = Table("dates", "id date, data bytea");
  // "!" sorts before the digits, so this file comes first and fails before any date layout has
  // been chosen.
  const QString readme = Put(Dir.Path(), "!readme.bin", "r");
  Put(Dir.Path(), "2021-03-04.bin", "a");
  Put(Dir.Path(), "2021-12-31.bin", "b");
  const QString other = Put(Dir.Path(), "31-12-2021.bin", "c");

  TLobImportSession task = Task(table, Dir.Path());
  const TRunResult result = Run(task);
  EXPECT_EQ(result.Done, 2);
  // 2021-03-04 is the first key with a layout, so yyyy-mm-dd is fixed for the run and 31-12-2021
  // fails against it.
  EXPECT_EQ(result.DateFormat, "yyyy-mm-dd");
  ASSERT_EQ(result.Errors.size(), 2);
  // A first key without a layout fails alone and lets the next key choose.
  EXPECT_EQ(result.Errors[0], readme + "\r\n\"!readme\" is not in a known date format");
  EXPECT_EQ(result.Errors[1],
            other + "\r\n\"31-12-2021\" does not match the date format \"yyyy-mm-dd\"");
  EXPECT_EQ(Column(QString("SELECT id::text FROM %1.dates ORDER BY id").arg(Schema())),
            QStringList({"2021-03-04", "2021-12-31"}));
}

TEST_F(LobImporterTest, DateAndTimeColumnsGetTheWallClockValue) {
  struct {
    const char *type;
    const char *file;
    const char *stored;
  } cases[] = {
      {"date", "2021-03-04.bin", "2021-03-04"},
      {"timestamp", "2021-03-04 10:11:12.bin", "2021-03-04 10:11:12"},
      {"timestamptz", "2021-03-04 23:59:58.bin", "2021-03-04 23:59:58"},
      {"time", "10:11:12.bin", "10:11:12"},
      {"date", "04-03-2021.bin", "2021-03-04"},
  };
  int n = 0;
  // Each case has its own table and folder, so the layout of one case never binds the next. That
  // is why 04-03-2021 can still be read as day-month-year.
  for (const auto &c : cases) {
    const QString table =
        Table(QString("when%1").arg(++n), QString("id %1, data bytea").arg(c.type));
    TempDir dir;
    Put(dir.Path(), c.file, "x");
    TLobImportSession task = Task(table, dir.Path());
    const TRunResult result = Run(task);
    EXPECT_EQ(result.Done, 1) << c.file << ": " << result.ErrorText.toStdString();
    // to_char shows a timestamptz in the session's zone; the check passes only if the value reads
    // back as the file's wall-clock time. 23:59:58 is close enough to midnight that any shift
    // would change the date.
    const QString shown =
        QString(c.type) == "timestamptz" ? "to_char(id, 'YYYY-MM-DD HH24:MI:SS')" : "id::text";
    EXPECT_EQ(Column(QString("SELECT %1 FROM %2.%3").arg(shown, Schema(), table)),
              QStringList({c.stored}))
        << c.type;
  }
}

TEST_F(LobImporterTest, TextFilesAreStoredAsTheirText) {
  const QString table = Table("texts", "id text, data text, memo varchar");
  // UTF-8 text with umlauts, an eszett, CJK characters and a dash, with LF line ends.
  const QByteArray text = QString("line one\nzwei: Grüße\n東京 — ok\n").toUtf8();
  const QByteArray crlf = "a\r\nb\r\n";
  const QByteArray rtf = "{\\rtf1\\ansi Gr\\'fc\\'dfe\\par\n}";
  struct {
    const char *file;
    QByteArray content;
    QByteArray stored; // empty: the file's own bytes
  } cases[] = {
      {"lf.txt", text, {}},
      {"crlf.txt", crlf, {}},
      {"nolf.txt", "no break at the end", {}},
      {"bom.txt", "\xEF\xBB\xBF" + text, text},
      {"utf16.txt",
       QByteArray("\xFF\xFE", 2) +
           QByteArray(reinterpret_cast<const char *>(QString("Grüße\r\n").utf16()), 14),
       QString("Grüße\r\n").toUtf8()},
      {"letter.rtf", rtf, {}},
  };
  for (const auto &c : cases)
    Put(Dir.Path(), c.file, c.content);
  Put(Dir.Path(), "empty.txt", QByteArray());
  const QString nul = Put(Dir.Path(), "nul.txt", QByteArray("a\0b", 3));

  // The same files go into a text and a varchar column; each run starts from an empty table.
  for (const char *column : {"data", "memo"}) {
    Admin().Exec(QString("TRUNCATE %1.texts").arg(Schema()));
    TLobImportSession task = Task(table, Dir.Path());
    task.LobField = column;
    const TRunResult result = Run(task);
    // Seven means the six cases plus empty.txt; nul.txt is the eighth file.
    EXPECT_EQ(result.Done, 7) << column;
    // A text value cannot hold a NUL character: that file fails on its own.
    ASSERT_EQ(result.Errors.size(), 1) << column;
    EXPECT_TRUE(result.Errors[0].startsWith(nul + "\r\n")) << result.Errors[0].toStdString();

    QStringList expected;
    for (const auto &c : cases)
      expected << Entry(QString(c.file).section('.', 0, 0),
                        c.stored.isEmpty() ? c.content : c.stored);
    expected << Entry("empty", QByteArray());
    expected.sort();
    // convert_to turns the stored text back into UTF-8 bytes so that it can be hashed against the
    // expected bytes.
    EXPECT_EQ(Hashes(table, "id", QString("convert_to(%1, 'UTF8')").arg(column)), expected)
        << column;
  }
}

// One stray byte in a UTF-8 file is read alone: the file's other characters
// stay what they are, and the run's log names the file; a Latin-1 file with no
// multi-byte UTF-8 is Windows-1252 throughout, and not named.
TEST_F(LobImporterTest, StrayBytesLeaveTheUtf8OfAFileAlone) {
  const QString table = Table("strays", "id text, data text");
  struct {
    const char *file;
    QByteArray content;
    QByteArray stored;
    bool logged;
  } cases[] = {
      {"stray.txt", "caf\xC3\xA9 and a stray \xE9 byte", "caf\xC3\xA9 and a stray \xC3\xA9 byte",
       true},
      {"latin1.txt", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC", false},
  };
  for (const auto &c : cases)
    Put(Dir.Path(), c.file, c.content);
  TMemoryLogAppender log;
  // The appender is attached only around the run, so the log holds just this import's lines.
  TLog::Global().AddAppender(&log);
  TLobImportSession task = Task(table, Dir.Path());
  const TRunResult result = Run(task);
  TLog::Global().RemoveAppender(&log);
  EXPECT_EQ(result.Done, 2);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    const QString id = QString(c.file).section('.', 0, 0);
    EXPECT_EQ(Admin().Value(QString("SELECT encode(convert_to(data, 'UTF8'), 'hex') FROM %1 "
                                    "WHERE id = '%2'")
                                .arg(Quoted(table), id)),
              c.stored.toHex());
    EXPECT_EQ(log.GetText().contains(QString("%1\" is UTF-8 but for stray bytes").arg(c.file)),
              c.logged)
        << log.GetText().toStdString();
  }
}

TEST_F(LobImporterTest, BinaryFilesKeepEveryByte) {
  const QString table = Table("binaries", "id int, data bytea");
  // NUL and FF bytes, a file of more than 3 MB, and an empty file.
  const QByteArray nul("\0\0a\0\xFF\0", 6), big = RandomBytes(3 * 1024 * 1024 + 17, 21);
  Put(Dir.Path(), "1.bin", nul);
  Put(Dir.Path(), "2.bin", big);
  Put(Dir.Path(), "3.bin", QByteArray());
  TLobImportSession task = Task(table, Dir.Path());
  EXPECT_EQ(Run(task).Done, 3);
  EXPECT_EQ(Hashes(table), QStringList({Entry("1", nul), Entry("2", big), Entry("3", {})}));
  // The empty file is stored with length 0, not NULL; Column would show a NULL as "null".
  EXPECT_EQ(Column(QString("SELECT length(data)::text FROM %1.binaries ORDER BY id").arg(Schema())),
            QStringList({"6", QString::number(big.size()), "0"}));
}

} // namespace
