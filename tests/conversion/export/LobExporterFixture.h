#pragma once
// What the exporter tests share: a table of five rows whose names, extensions
// and values must be cleaned or kept byte for byte, and a run of a task over it.

#include "app/Quenby.h"
#include "conversion/LobObjectFactory.h"
#include "conversion/export/LobExporter.h"
#include "conversion/export/LobFileNames.h"
#include "conversion/import/LobImporter.h"
#include "conversion/sessions/LobExportSession.h"
#include "db/DBObjectFactory.h"
#include "platform/data/PgConnection.h"
#include "support/QtPrint.h"

#include "LobRunFixture.h"

#include <QFile>
#include <QFileInfo>

namespace exporttest {

using namespace testenv;
using lobtest::CreateLargeValueTable;
using lobtest::FilesBelow;
using lobtest::MessageOf;
using lobtest::TMemoryPeak;
using lobtest::TRunTrace;
using lobtest::TTestDisk;

constexpr qint64 MiB = 1024 * 1024;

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

} // namespace exporttest
