// The export: how files and folders are named from field values (and that no
// field value can place a file outside the export folder), the bytes of each
// file against the server's own checksum, the failures that count one row,
// and the count of statements the count query cannot wrap.

#include "conversion/export/LobExporterFixture.h"
#include "support/FactoryQuenby.h"

using namespace exporttest;

namespace {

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
