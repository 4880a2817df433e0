// The export: how files and folders are named from field values (and that no
// field value can place a file outside the export folder), the bytes of each
// file against the server's own checksum, the failures that count one row,
// the failures that end the run before it starts, the count of statements
// the count query cannot wrap, and memory that stays flat however large the
// result.

#include "conversion/export/LobExporter.h"
#include "app/Quenby.h"
#include "conversion/LobObjectFactory.h"
#include "conversion/export/LobFileNames.h"
#include "conversion/import/LobImporter.h"
#include "conversion/sessions/LobExportSession.h"
#include "db/DBObjectFactory.h"
#include "platform/data/PgConnection.h"
#include "support/QtPrint.h"

#include "LobRunFixture.h"

#include <QFile>
#include <QFileInfo>

using namespace testenv;
using lobtest::FilesBelow;
using lobtest::MessageOf;
using lobtest::TRunTrace;
using lobtest::TTestDisk;

namespace {

constexpr qint64 MiB = 1024 * 1024;

TEST(LobFileNames, NamesAndExtensionsHoldNoSeparator) {
  const struct {
    const char *value;
    const char *name;
    const char *ext;
  } cases[] = {
      {R"(a:b/c?"d)", "a_b_c_d", "a:b.c?\"d"},
      {"line\r\nbreak", "linebreak", "line\r\nbreak"},
      {R"(back\slash)", "back_slash", "backslash"},
      {".txt", ".txt", "txt"},
      {"..txt", "..txt", ".txt"},
      {"tar/gz", "tar_gz", "tar.gz"},
      {R"(..\..\x)", ".._.._x", "...x"},
      {"*<>| kept", "*<>| kept", "*<>| kept"},
      {"", "", ""},
  };
  for (const auto &c : cases) {
    const QString value = QString::fromUtf8(c.value);
    EXPECT_EQ(CleanLobFileName(value), QString::fromUtf8(c.name)) << c.value;
    EXPECT_EQ(CleanLobFileExt(value), QString::fromUtf8(c.ext)) << c.value;
  }
}

TEST(LobFileNames, SubFoldersOfBlocksAndFieldValues) {
  const struct {
    qint64 row;
    qint64 perBlock;
    const char *folder;
  } blocks[] = {
      {1, 100, "1-100"},
      {100, 100, "1-100"},
      {101, 100, "101-200"},
      {5, 2, "5-6"},
      {1, 1, "1-1"},
      {7, 1, "7-7"},
      {4000000000, 2147483647, "2147483648-4294967294"},
  };
  for (const auto &b : blocks)
    EXPECT_EQ(BlockSubFolder(b.row, b.perBlock), b.folder) << b.row << " per " << b.perBlock;
  for (qint64 perBlock : {0, -1})
    EXPECT_EQ(
        MessageOf([&] { BlockSubFolder(1, perBlock); }),
        QString("The number of rows per sub-folder is %1; it must be at least 1.").arg(perBlock));

  const struct {
    const char *value;
    const char *folder;
  } fields[] = {
      {"2020/01", "2020_01"},
      {R"(..\..\x)", "_/_/x"},
      {R"(a\b)", "a/b"},
      {R"(\\a\\)", "a"},
      {".", "_"},
      {"..", "_"},
      {"...", "..."},
      {"../..", ".._.."},
      {R"(\)", ""},
      {"", ""},
      {R"(.\a\.)", "_/a/_"},
  };
  for (const auto &f : fields)
    EXPECT_EQ(FieldSubFolder(QString::fromUtf8(f.value)), f.folder) << f.value;
}

TEST(LobFileNames, PathsJoinWithOneSeparatorAndNoTrailingDot) {
  EXPECT_EQ(LobFilePath("out", "a", "txt"), "out/a.txt");
  EXPECT_EQ(LobFilePath("out", "a", ""), "out/a");
  EXPECT_EQ(LobFilePath("out/", "a", "b"), "out/a.b");
  EXPECT_EQ(LobFilePath("out", "", "txt"), "out/.txt");
  EXPECT_EQ(MessageOf([] { LobFilePath("out", "", ""); }), "The file name is empty");
  EXPECT_EQ(JoinLobFolder("out", ""), "out");
  EXPECT_EQ(JoinLobFolder("out", "1-2"), "out/1-2");
  EXPECT_EQ(JoinLobFolder("/", "x"), "/x");
}

// Five rows: names, extensions and sub-folder values that must be cleaned,
// two rows with one name, a NULL LOB, binary values with NUL and CR LF bytes,
// and text values with characters outside ASCII.
class LobExporterTest : public PgSchemaTest {
protected:
  static void SetUpTestSuite() {
    PgSchemaTest::SetUpTestSuite();
    Admin().Exec("create table " + T("docs") +
                 " (id int primary key, name text, ext text, grp text, data bytea, body text,"
                 " js jsonb)");
    const QByteArray zeros("\0\r\n\0\xff", 5);
    const QList<QByteArray> values{RandomBytes(1000, 1), RandomBytes(70000, 2), QByteArray(), zeros,
                                   RandomBytes(10, 5)};
    for (int id = 1; id <= values.size(); ++id)
      Admin().InsertBytes(T("docs"), "data", id, values[id - 1]);
    Admin().Exec("update " + T("docs") + " set data = null where id = 3");
    // The texts go as UTF-8 bytes, whatever the client encoding.
    const QString utf8 = "convert_from(decode('%1', 'hex'), 'UTF8')";
    const struct {
      int id;
      const char *name, *ext, *grp, *body;
    } rows[] = {
        {1, R"(a:b/c?"d)", ".txt", "2020/01", "Grüße, 世界 ✓"},
        {2, "plain", "tar/gz", R"(..\..\x)", ""},
        {3, "noext", "", R"(a\b)", nullptr},
        {4, "dup", "bin", "..", "x"},
        {5, "dup", "bin", nullptr, "y\r\n"},
    };
    for (const auto &r : rows) {
      const auto text = [&](const char *value) {
        return value ? utf8.arg(QString(QByteArray(value).toHex())) : QString("null");
      };
      Admin().Exec(QString("update %1 set name = %2, ext = %3, grp = %4, body = %5 where id = %6")
                       .arg(T("docs"), text(r.name), text(r.ext), text(r.grp), text(r.body))
                       .arg(r.id));
    }
    Admin().Exec("update " + T("docs") + " set js = jsonb_build_object('k', body, 'id', id)");
  }

  static QString T(const QString &table) { return Schema() + "." + table; }

  void SetUp() override {
    Connection = ConnectToTestServer();
    ASSERT_TRUE(QDir().mkpath(Out()));
  }

  // Rows numbered in id order, fixed extension "dat", no sub-folders.
  TLobExportSession Task(const QString &lobField = "data") const {
    TLobExportSession s;
    s.FromType = TFromType::Query;
    s.Query = "select id, name, ext, grp, data, body, js from " + T("docs") + " order by id";
    s.LobField = lobField;
    s.NameType = TNameType::BySerial;
    s.NameField = "name";
    s.ExtType = TExtType::Custom;
    s.ExtField = "ext";
    s.Ext = "dat";
    s.UnloadFolder = Out();
    s.SubField = "grp";
    return s;
  }

  QString Out() const { return Dir.File("out"); }

  // Runs the task once on a new exporter.
  TRunTrace Export(TLobExportSession &task) {
    TLobExporter exporter(Connection.get());
    exporter.ExportSession = &task;
    TRunTrace trace;
    trace.Bind(exporter.Status());
    EXPECT_TRUE(exporter.Run());
    Done = exporter.Status().Done;
    Failed = exporter.Status().Failed;
    Total = exporter.Status().Total;
    return trace;
  }

  // Rows 1 to done, each of size bytes seeded by its id, are the folder's
  // only files: none cut off, none temporary.
  static void ExpectWholeFiles(const QString &folder, qint64 done, qint64 size) {
    QStringList expected;
    for (int id = 1; id <= done; ++id)
      expected << QString("%1.dat").arg(id);
    expected.sort();
    EXPECT_EQ(FilesBelow(folder), expected);
    for (int id = 1; id <= done; ++id)
      EXPECT_EQ(ReadAll(folder + QString("/%1.dat").arg(id)), RandomBytes(size, quint32(id)));
  }

  // The connection runs statements again: no reader was left open.
  void ExpectConnectionFree() {
    EXPECT_EQ(Connection->Pg().FirstValue("select 42"), QString("42"));
  }

  TempDir Dir;
  std::unique_ptr<TDBConnection> Connection;
  qint64 Done = -1, Failed = -1, Total = -2;
};

TEST_F(LobExporterTest, EachFileHoldsTheValueAsTheServerHasIt) {
  // jsonb comes as the server's text of the value; numeric forces the result
  // into text transfer, where bytea arrives as hex.
  const struct {
    const char *field;
    const char *bytes;
  } lobs[] = {{"data", "data"},
              {"body", "convert_to(body, 'UTF8')"},
              {"js", "convert_to(js::text, 'UTF8')"}};
  for (const char *extra : {"", ", 1.5::numeric as num"}) {
    for (const auto &lob : lobs) {
      SCOPED_TRACE(std::string(lob.field) + extra);
      TempDir dir;
      TLobExportSession task = Task(lob.field);
      task.Query =
          "select id, data, body, js" + QString(extra) + " from " + T("docs") + " order by id";
      task.UnloadFolder = dir.Path();
      const TRunTrace trace = Export(task);
      EXPECT_EQ(trace.TotalAtStart, 5);
      EXPECT_EQ(Done, 5);
      EXPECT_EQ(Failed, 0);
      EXPECT_EQ(trace.Errors, QStringList());
      EXPECT_EQ(FilesBelow(dir.Path()), (QStringList{"1.dat", "2.dat", "3.dat", "4.dat", "5.dat"}));
      const QList<QByteArray> shas =
          Admin().Column(QString("select encode(sha256(%1), 'hex') from %2 order by id")
                             .arg(lob.bytes, T("docs")));
      for (int id = 1; id <= 5; ++id) {
        const QByteArray file = ReadAll(dir.File(QString("%1.dat").arg(id)));
        if (shas[id - 1].isNull())
          EXPECT_TRUE(file.isEmpty()) << "a NULL value gives an empty file, row " << id;
        else
          EXPECT_EQ(Sha256Hex(file).toLatin1(), shas[id - 1]) << "row " << id;
      }
      EXPECT_FALSE(ReadAll(dir.File("1.dat")).startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    }
  }
  ExpectConnectionFree();
}

TEST_F(LobExporterTest, NamesAndExtensionsFromFieldsAreCleaned) {
  const struct {
    const char *what;
    TNameType nameType;
    TExtType extType;
    const char *ext;
    QStringList files;
  } cases[] = {
      {"name and extension from fields",
       TNameType::ByField,
       TExtType::ByField,
       "",
       {"a_b_c_d.txt", "dup.bin", "noext", "plain.tar.gz"}},
      {"row numbers, no extension",
       TNameType::BySerial,
       TExtType::Custom,
       "",
       {"1", "2", "3", "4", "5"}},
      {"row numbers, extension with its dot",
       TNameType::BySerial,
       TExtType::Custom,
       ".txt",
       {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}},
      {"name from a field, fixed extension",
       TNameType::ByField,
       TExtType::Custom,
       "pdf",
       {"a_b_c_d.pdf", "dup.pdf", "noext.pdf", "plain.pdf"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TLobExportSession task = Task();
    task.NameType = c.nameType;
    task.ExtType = c.extType;
    task.Ext = c.ext;
    task.UnloadFolder = dir.Path();
    Export(task);
    EXPECT_EQ(Done, 5);
    EXPECT_EQ(Failed, 0);
    EXPECT_EQ(FilesBelow(dir.Path()), c.files);
  }
  // Two rows of one name: the later row's value is the file.
  TLobExportSession task = Task();
  task.NameType = TNameType::ByField;
  task.ExtType = TExtType::ByField;
  Export(task);
  EXPECT_EQ(
      Sha256Hex(ReadAll(Out() + "/dup.bin")).toLatin1(),
      Admin().Value("select encode(sha256(data), 'hex') from " + T("docs") + " where id = 5"));
}

TEST_F(LobExporterTest, SubFoldersFromFieldValuesStayInsideTheFolder) {
  TLobExportSession task = Task();
  task.SetSubFolderCreateType(TSubFolderCreateType::ByField);
  Export(task);
  EXPECT_EQ(Done, 5);
  EXPECT_EQ(Failed, 0);
  // Everything the run wrote is below "out": "..", "." and empty components
  // never climb out of it, and a "\" still nests.
  EXPECT_EQ(FilesBelow(Dir.Path()), (QStringList{"out/2020_01/1.dat", "out/5.dat", "out/_/4.dat",
                                                 "out/_/_/x/2.dat", "out/a/b/3.dat"}));
}

TEST_F(LobExporterTest, BlocksOfRows) {
  TLobExportSession task = Task();
  task.SetSubFolderCreateType(TSubFolderCreateType::Blocks);
  task.SubCount = 2;
  Export(task);
  EXPECT_EQ(Done, 5);
  EXPECT_EQ(FilesBelow(Out()),
            (QStringList{"1-2/1.dat", "1-2/2.dat", "3-4/3.dat", "3-4/4.dat", "5-6/5.dat"}));

  // A block's folder removed after its first row is made again for the next.
  ASSERT_TRUE(QDir(Out()).removeRecursively());
  TLobExporter exporter(Connection.get());
  exporter.ExportSession = &task;
  // Each row written before the next is read: the folder goes between rows 1 and 2.
  exporter.WriteAheadBytes = 0;
  TRunTrace removing;
  removing.Bind(exporter.Status());
  removing.OnProgress = [this, rows = 0](TConvertStatus &) mutable {
    if (++rows == 1) {
      EXPECT_TRUE(QDir(Out() + "/1-2").removeRecursively());
    }
  };
  EXPECT_TRUE(exporter.Run());
  EXPECT_EQ(exporter.Status().Failed, 0);
  EXPECT_EQ(FilesBelow(Out()), (QStringList{"1-2/2.dat", "3-4/3.dat", "3-4/4.dat", "5-6/5.dat"}));

  // Without a block size no row can be placed: each fails, none is written.
  for (int perBlock : {0, -4}) {
    SCOPED_TRACE(perBlock);
    TempDir dir;
    task.UnloadFolder = dir.Path();
    task.SubCount = perBlock;
    const TRunTrace trace = Export(task);
    EXPECT_EQ(Done, 0);
    EXPECT_EQ(Failed, 5);
    EXPECT_EQ(Total, 5) << "a run with failures keeps its count";
    ASSERT_EQ(trace.Errors.size(), 5);
    EXPECT_EQ(
        trace.Errors.last(),
        QString("Serial: 5\r\nThe number of rows per sub-folder is %1; it must be at least 1.")
            .arg(perBlock));
    EXPECT_EQ(FilesBelow(dir.Path()), QStringList());
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
  }
}

TEST_F(LobExporterTest, AFailedFileCountsItsRowAndTheRunGoesOn) {
  // A folder in the place of the second row's file.
  ASSERT_TRUE(QDir().mkpath(Out() + "/2.dat"));
  TLobExportSession task = Task();
  TRunTrace trace = Export(task);
  EXPECT_EQ(Done, 4);
  EXPECT_EQ(Failed, 1);
  ASSERT_EQ(trace.Errors.size(), 1);
  EXPECT_TRUE(trace.Errors[0].startsWith("Serial: 2\r\nCannot create file \"" + Out() + "/2.dat\""))
      << trace.Errors[0].toStdString();
  EXPECT_TRUE(trace.Errors[0].endsWith(". On Save LOB to file.")) << trace.Errors[0].toStdString();
  EXPECT_EQ(FilesBelow(Out()), (QStringList{"1.dat", "3.dat", "4.dat", "5.dat"}));
  ExpectConnectionFree();
}

// A name of 255 bytes, the most a folder takes, is written again over itself;
// one longer fails its row alone.
TEST_F(LobExporterTest, ANameThatFitsOnceFitsEveryTime) {
  TLobExportSession task = Task();
  task.NameType = TNameType::ByField;
  task.Query = "select id, case id when 1 then repeat('n', 251) when 2 then repeat('x', 300) "
               "else name end as name, data from " +
               T("docs") + " order by id";
  const QString longest = QString(251, 'n') + ".dat";
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const TRunTrace trace = Export(task);
    EXPECT_EQ(Done, 4);
    EXPECT_EQ(Failed, 1);
    ASSERT_EQ(trace.Errors.size(), 1);
    EXPECT_TRUE(trace.Errors[0].contains("File name too long")) << trace.Errors[0].toStdString();
    EXPECT_EQ(FilesBelow(Out()), (QStringList{"dup.dat", longest, "noext.dat"}));
    EXPECT_EQ(ReadAll(Out() + "/" + longest), RandomBytes(1000, 1));
  }
}

// A folder that can take no file ends the run once, with the system's own
// reason, whichever row meets it; the files written before it stay whole.
TEST_F(LobExporterTest, AFolderOrDiskThatTakesNoFileEndsTheRunOnce) {
  WriteAll(Dir.File("plain-file"), "keep");
  TTestDisk readOnly(TTestDisk::ReadOnly);
  ASSERT_TRUE(readOnly.Ready());
  const QString refused = geteuid() == 0 ? "Read-only file system" : "Permission denied";
  const struct {
    const char *what;
    QString folder;
    TSubFolderCreateType subFolders;
    QString message;
  } cases[] = {
      {"a regular file", Dir.File("plain-file"), TSubFolderCreateType::None,
       "Cannot write to the folder \"" + Dir.File("plain-file") + "\": Not a directory"},
      {"a regular file, by blocks", Dir.File("plain-file"), TSubFolderCreateType::Blocks,
       "Cannot write to the folder \"" + Dir.File("plain-file") + "\": Not a directory"},
      {"a missing folder", Dir.File("missing"), TSubFolderCreateType::None,
       "Cannot write to the folder \"" + Dir.File("missing") + "\": No such file or directory"},
      {"a read-only folder", readOnly.Path(), TSubFolderCreateType::None,
       "Cannot create file \"" + readOnly.File("1.dat") + "\": " + refused},
      {"a read-only folder, by blocks", readOnly.Path(), TSubFolderCreateType::Blocks,
       "Cannot write to the folder \"" + readOnly.Path() + "\": " + refused},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TLobExportSession task = Task();
    task.UnloadFolder = c.folder;
    task.SetSubFolderCreateType(c.subFolders);
    task.SubCount = 10;
    TLobExporter exporter(Connection.get());
    exporter.ExportSession = &task;
    TRunTrace trace;
    trace.Bind(exporter.Status());
    try {
      exporter.Run();
      ADD_FAILURE() << "the run went on";
    } catch (const EQuenbyError &e) {
      EXPECT_EQ(e.Kind(), TErrorKind::FileSystem);
      EXPECT_TRUE(e.Message().startsWith(c.message)) << e.Message().toStdString();
    }
    EXPECT_EQ(trace.Errors, QStringList()) << "no row fails on its own";
    EXPECT_EQ(exporter.Status().Done, 0);
    EXPECT_EQ(exporter.Status().Failed, 0);
    ExpectConnectionFree();
  }
  EXPECT_EQ(ReadAll(Dir.File("plain-file")), "keep");
  EXPECT_FALSE(QFileInfo::exists(Dir.File("missing")));
  EXPECT_EQ(FilesBelow(readOnly.Path()), QStringList());
}

TEST_F(LobExporterTest, AFullDiskEndsTheRunWithTheFilesBeforeItWhole) {
  Admin().Exec("create table " + T("fat") + " (id int, data bytea)");
  for (int id = 1; id <= 6; ++id)
    Admin().InsertBytes(T("fat"), "data", id, RandomBytes(300 * 1024, quint32(id)));
  TTestDisk disk(TTestDisk::Small, "1m");
  ASSERT_TRUE(disk.Ready());
  TLobExportSession task = Task();
  task.Query = "select id, data from " + T("fat") + " order by id";
  task.UnloadFolder = disk.Path();
  TLobExporter exporter(Connection.get());
  exporter.ExportSession = &task;
  TRunTrace trace;
  trace.Bind(exporter.Status());
  const QString message = MessageOf([&] { exporter.Run(); });
  EXPECT_TRUE(message.endsWith(": No space left on device. On Save LOB to file."))
      << message.toStdString();
  EXPECT_EQ(trace.Errors, QStringList());
  const qint64 done = exporter.Status().Done;
  EXPECT_GE(done, 2);
  EXPECT_LT(done, 4);
  // The row after the one that failed may have been written whole on the
  // other writer meanwhile, and counts as done: every file there is whole, and
  // there is one per row done.
  const QStringList files = FilesBelow(disk.Path());
  EXPECT_EQ(files.size(), done) << files.join(' ').toStdString();
  for (const QString &file : files)
    EXPECT_EQ(ReadAll(disk.Path() + "/" + file),
              RandomBytes(300 * 1024, quint32(QFileInfo(file).baseName().toUInt())))
        << file.toStdString();
  EXPECT_TRUE(files.contains("1.dat") && files.contains("2.dat"));
  ExpectConnectionFree();
  Admin().Exec("drop table " + T("fat"));
}

TEST_F(LobExporterTest, EveryRowIsExportedWhateverTheCountMakesOfTheQuery) {
  const QString select = "select id, data from " + T("docs") + " order by id";
  const struct {
    const char *what;
    QString query;
    qint64 totalAtStart;
  } cases[] = {
      {"two semicolons", select + ";;", 5},
      {"a trailing line comment", select + " -- all of them", 5},
      {"a line comment and a semicolon", select + "; -- all of them", 5},
      {"a block comment", select + " /* all */", 5},
      // A data-modifying statement cannot be counted inside another one.
      {"a statement the count cannot wrap",
       "with touched as (update " + T("docs") + " set id = id returning id, data) " +
           "select id, data from touched order by id",
       -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    TLobExportSession task = Task();
    task.Query = c.query;
    task.UnloadFolder = dir.Path();
    const TRunTrace trace = Export(task);
    EXPECT_EQ(trace.TotalAtStart, c.totalAtStart);
    EXPECT_EQ(Done, 5);
    EXPECT_EQ(Total, 5) << "a clean run ends with the rows it converted";
    EXPECT_EQ(FilesBelow(dir.Path()), (QStringList{"1.dat", "2.dat", "3.dat", "4.dat", "5.dat"}));
  }
}

// The count is asked before the rows are read: a statement that gives more
// rows the second time (a sequence, rows added meanwhile) is read to its end.
TEST_F(LobExporterTest, RowsBeyondTheCountAreExportedToo) {
  Admin().Exec("create sequence " + T("grow") + " start 5 increment 5");
  TLobExportSession task = Task();
  task.Query = "select id, data from " + T("docs") + " cross join generate_series(1, nextval('" +
               T("grow") + "')::int / 5) order by id";
  const TRunTrace trace = Export(task);
  EXPECT_EQ(trace.TotalAtStart, 5);
  EXPECT_EQ(Done, 10);
  EXPECT_EQ(Total, 10);
  EXPECT_EQ(FilesBelow(Out()).size(), 10);
}

TEST_F(LobExporterTest, WhatEndsTheRunBeforeItStarts) {
  using Edit = std::function<void(TLobExportSession &)>;
  const struct {
    const char *message;
    Edit edit;
  } cases[] = {
      {"Field \"nope\" not found.", [](auto &s) { s.LobField = "nope"; }},
      {"Field \"id\" is not a LOB field.", [](auto &s) { s.LobField = "id"; }},
      {"Field \"name\" not found.",
       [](auto &s) {
         s.NameType = TNameType::ByField;
         s.Query = "select id, data from " + T("docs");
       }},
      {"Field \"grp\" not found.",
       [](auto &s) {
         s.SetSubFolderCreateType(TSubFolderCreateType::ByField);
         s.Query = "select id, data from " + T("docs");
       }},
      {"relation \"no_such_table\" does not exist",
       [](auto &s) { s.Query = "select data from no_such_table"; }},
      {"The export task names no folder to unload to.", [](auto &s) { s.UnloadFolder = " "; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    TLobExportSession task = Task();
    c.edit(task);
    TLobExporter exporter(Connection.get());
    exporter.ExportSession = &task;
    TRunTrace trace;
    trace.Bind(exporter.Status());
    EXPECT_TRUE(MessageOf([&] { exporter.Run(); }).startsWith(c.message));
    EXPECT_EQ(trace.Starts, 0);
    EXPECT_EQ(trace.Finishes, 0);
    ExpectConnectionFree();
  }
  EXPECT_EQ(FilesBelow(Out()), QStringList());
  TLobExporter exporter(Connection.get());
  EXPECT_EQ(MessageOf([&] { exporter.Run(); }), "The export has no task.");
}

TEST_F(LobExporterTest, AStoppedExporterRunsAgain) {
  TLobExportSession task = Task();
  TLobExporter exporter(Connection.get());
  exporter.ExportSession = &task;
  // Each row written before the next is read, so the stop falls after row 2.
  exporter.WriteAheadBytes = 0;
  TRunTrace trace;
  trace.Bind(exporter.Status());
  trace.OnProgress = [&](TConvertStatus &s) {
    if (s.Done == 2)
      exporter.Stop();
  };
  EXPECT_TRUE(exporter.Run());
  EXPECT_EQ(trace.Finishes, 1);
  EXPECT_EQ(FilesBelow(Out()), (QStringList{"1.dat", "2.dat"}));
  ExpectConnectionFree();

  trace.OnProgress = nullptr;
  task.Ext = "bin";
  EXPECT_TRUE(exporter.Run());
  EXPECT_EQ(exporter.Status().Done, 5);
  EXPECT_EQ(FilesBelow(Out()).filter(".bin").size(), 5);
}

// Files are written while the next rows arrive; what a run reports stays as
// if one row were done after the other: failures in row order with their own
// numbers, and Done counting complete files only, also when stopped.
class LobExporterQueueTest : public LobExporterTest {
protected:
  static constexpr int Rows = 300;
  static constexpr int Size = 16 * 1024;

  static void SetUpTestSuite() {
    LobExporterTest::SetUpTestSuite();
    // 4.7 MiB in all: more than the writes may hold waiting at once.
    Admin().Exec("create table " + T("many") + " (id int, data bytea)");
    Admin().Exec(QString("insert into %1 select g, decode(repeat(lpad(to_hex(g), 8, '0'), %2), "
                         "'hex') from generate_series(1, %3) g")
                     .arg(T("many"))
                     .arg(Size / 4)
                     .arg(Rows));
  }

  static QByteArray ValueOf(int id) {
    return QByteArray::fromHex(QString("%1").arg(id, 8, 16, QChar('0')).toLatin1())
        .repeated(Size / 4);
  }

  TLobExportSession ManyTask() const {
    TLobExportSession task = Task();
    task.Query = "select id, data from " + T("many") + " order by id";
    return task;
  }

  // The files are rows 1 to count, less the skipped ones, each whole.
  void ExpectRows(qint64 count, const QList<int> &skipped = {}) {
    QStringList expected;
    for (int id = 1; id <= count; ++id)
      if (!skipped.contains(id))
        expected << QString("%1.dat").arg(id);
    expected.sort();
    EXPECT_EQ(FilesBelow(Out()), expected);
    for (int id = 1; id <= count; ++id) {
      if (!skipped.contains(id)) {
        ASSERT_EQ(ReadAll(Out() + QString("/%1.dat").arg(id)), ValueOf(id)) << "row " << id;
      }
    }
  }
};

TEST_F(LobExporterQueueTest, FailedFilesAreReportedInRowOrderWithTheirOwnNumbers) {
  const QList<int> blocked{2, 77, 150, 299};
  for (int id : blocked)
    ASSERT_TRUE(QDir().mkpath(Out() + QString("/%1.dat").arg(id)));
  TLobExportSession task = ManyTask();
  const TRunTrace trace = Export(task);
  EXPECT_EQ(Done, Rows - blocked.size());
  EXPECT_EQ(Failed, blocked.size());
  ASSERT_EQ(trace.Errors.size(), blocked.size());
  for (int i = 0; i < blocked.size(); ++i)
    EXPECT_TRUE(trace.Errors[i].startsWith(QString("Serial: %1\r\n").arg(blocked[i])))
        << trace.Errors[i].toStdString();
  for (int id : blocked)
    ASSERT_TRUE(QDir(Out() + QString("/%1.dat").arg(id)).removeRecursively());
  ExpectRows(Rows, blocked);
  ExpectConnectionFree();
}

TEST_F(LobExporterQueueTest, AStopWritesWhatWasReceivedAndDoneCountsTheFiles) {
  TLobExportSession task = ManyTask();
  TLobExporter exporter(Connection.get());
  exporter.ExportSession = &task;
  TRunTrace trace;
  trace.Bind(exporter.Status());
  qint64 doneAtProgress = 0;
  trace.OnProgress = [&](TConvertStatus &s) {
    // Done never counts a file not yet complete.
    EXPECT_LE(s.Done, FilesBelow(Out()).size());
    EXPECT_GE(s.Done, doneAtProgress);
    doneAtProgress = s.Done;
    if (s.Done >= 20)
      exporter.Stop();
  };
  EXPECT_TRUE(exporter.Run());
  const qint64 done = exporter.Status().Done;
  EXPECT_GE(done, 20);
  EXPECT_LT(done, Rows);
  EXPECT_EQ(exporter.Status().Failed, 0);
  ExpectRows(done);
  ExpectConnectionFree();

  trace.OnProgress = nullptr;
  EXPECT_TRUE(exporter.Run());
  EXPECT_EQ(exporter.Status().Done, Rows);
  ExpectRows(Rows);
}

TEST_F(LobExporterTest, ATableFarLargerThanMemoryStreamsThrough) {
  constexpr int Rows = 300;
  Admin().Exec("create table " + T("big") + " (id int, data bytea)");
  // 1 MiB a row (the server keeps it compressed), 300 MiB in all.
  Admin().Exec(QString("insert into %1 select g, convert_to(repeat(md5(g::text), %2), 'UTF8') "
                       "from generate_series(1, %3) g")
                   .arg(T("big"))
                   .arg(MiB / 32)
                   .arg(Rows));
  TLobExportSession task = Task();
  task.Query = "select id, data from " + T("big") + " order by id";
  task.SetSubFolderCreateType(TSubFolderCreateType::Blocks);
  task.SubCount = 100;
  const qint64 before = ResidentBytes();
  qint64 peak = before;
  TLobExporter exporter(Connection.get());
  exporter.ExportSession = &task;
  TRunTrace trace;
  trace.Bind(exporter.Status());
  trace.OnProgress = [&](TConvertStatus &) { peak = qMax(peak, ResidentBytes()); };
  EXPECT_TRUE(exporter.Run());
  EXPECT_EQ(exporter.Status().Done, Rows);
  EXPECT_EQ(exporter.Status().Failed, 0);
  const QStringList files = FilesBelow(Out());
  ASSERT_EQ(files.size(), Rows);
  for (const QString &file : files)
    ASSERT_EQ(QFileInfo(Out() + "/" + file).size(), MiB) << file.toStdString();
  for (int id : {1, 150, 300})
    EXPECT_EQ(Sha256Hex(ReadAll(Out() + "/" + BlockSubFolder(id, 100) + QString("/%1.dat").arg(id)))
                  .toLatin1(),
              Admin().Value(QString("select encode(sha256(data), 'hex') from %1 where id = %2")
                                .arg(T("big"))
                                .arg(id)));
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine, so only plain builds measure.
  EXPECT_LT(peak - before, 40 * MiB) << "for " << Rows << " MiB of values";
#endif
  Admin().Exec("drop table " + T("big"));
}

TEST_F(LobExporterTest, ALostConnectionEndsTheRunWithTheFilesBeforeItWhole) {
  constexpr int Rows = 20;
  Admin().Exec("create table " + T("gone") + " (id int, data bytea)");
  for (int id = 1; id <= Rows; ++id)
    Admin().InsertBytes(T("gone"), "data", id, RandomBytes(MiB, quint32(id)));
  const QString pid = *Connection->Pg().FirstValue("select pg_backend_pid()");
  TLobExportSession task = Task();
  task.Query = "select id, data from " + T("gone") + " order by id";
  TLobExporter exporter(Connection.get());
  exporter.ExportSession = &task;
  TRunTrace trace;
  trace.Bind(exporter.Status());
  trace.OnProgress = [&](TConvertStatus &s) {
    if (s.Done == 2)
      Admin().Exec("select pg_terminate_backend(" + pid + ", 10000)");
  };
  try {
    exporter.Run();
    ADD_FAILURE() << "the run went on";
  } catch (const EQuenbyError &e) {
    EXPECT_EQ(e.Kind(), TErrorKind::ConnectionLost) << e.Message().toStdString();
  }
  EXPECT_EQ(trace.Errors, QStringList());
  const qint64 done = exporter.Status().Done;
  EXPECT_GE(done, 2);
  EXPECT_LT(done, Rows);
  ExpectWholeFiles(Out(), done, MiB);
  Admin().Exec("drop table " + T("gone"));
}

// The smallest application object with the program's database object factory.
class TFactoryQuenby : public TQuenby {
public:
  explicit TFactoryQuenby(const QStringList &arguments) : TQuenby(arguments) {}
  TDBLogonOption *GetSourceLogonOption() override { return nullptr; }
  TDBLogonOption *GetTargetLogonOption() override { return nullptr; }
  bool Logon() override { return false; }

protected:
  TServicePtr<TDBObjectFactory> CreateDBObjectFactory() override {
    return OwnService(new TDBObjectFactory("PostgreSQL"));
  }
};

TEST(LobObjectFactory, ConvertersRunOnTheApplicationsConnection) {
  TLobObjectFactory factory;
  EXPECT_EQ(MessageOf([&] { factory.CreateExporter(); }), "TQuenby not create.");
  const auto app = TQuenby::Create<TFactoryQuenby>(QStringList{"PGQuenby"});
  TDBConnection &connection = app->DBObjectFactory()->GetConnection();
  const std::unique_ptr<TLobExporter> exporter = factory.CreateExporter();
  const std::unique_ptr<TLobImporter> importer = factory.CreateImporter();
  ASSERT_TRUE(exporter && importer);
  EXPECT_EQ(&exporter->Connection(), &connection);
  EXPECT_EQ(&importer->Connection(), &connection);
  EXPECT_NE(factory.CreateExporter(), exporter) << "a new converter each time";
}

} // namespace
