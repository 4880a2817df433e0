// What ends an export: a folder or disk that takes no file, a failure before
// the run starts, a stop, and a lost connection; the files before it stay whole.

#include "conversion/export/LobExporterFixture.h"

using namespace exporttest;

namespace {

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

TEST_F(LobExporterTest, ALostConnectionEndsTheRunWithTheFilesBeforeItWhole) {
  // More than loopback's socket buffers can hold (the receiving side may grow
  // to 32 MiB): otherwise the server may have sent every row before it ends,
  // and the run rightly reads them all.
  constexpr int Rows = 64;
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

} // namespace
