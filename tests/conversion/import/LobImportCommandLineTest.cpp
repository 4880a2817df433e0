// Import task files run by the built program, as a batch file runs them: the
// stored values compared with the files' bytes on the server, date keys, the
// exit status and the error lines of runs with failing files and of refused
// tasks.

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

using namespace testenv;

namespace {

// Each test makes its own table, writes files and a task into Dir, runs the program and reads back
// the exit status, error output, log and rows. In these tests the exit status is 0 for a clean
// run, 2 when files fail and 1 for a refused task.
class LobImportCommandLineTest : public PgSchemaTest {
protected:
  // Connection settings come from the environment and are passed as key=value arguments, as a
  // batch file passes them.
  static QStringList DbArgs() {
    const PgServer s = PgServer::FromEnv();
    return {"server=" + s.host, "port=" + QString::number(s.port), "username=" + s.user,
            "password=" + s.password, "database=" + s.database};
  }

  // A task file as the import dialog writes it: CR LF lines, section "Import".
  void WriteTask(const QStringList &keys) {
    // Written as UTF-8, and the last key line also ends in CR LF.
    WriteAll(Dir.File("job.ilt"), ("[Import]\r\n" + keys.join("\r\n") + "\r\n").toUtf8());
  }

  RunResult RunTask() {
    // The task and log names are relative to Dir, the folder handed to RunProgram, which is where
    // run.log is read back.
    return RunProgram(QStringList{"task=job.ilt", "logfile=run.log"} << DbArgs(), Dir.Path());
  }

  QString Put(const QString &name, const QByteArray &bytes) {
    // Missing parent folders are created, so names such as sub/deep/c.txt work; the full path is
    // returned because error lines start with it.
    const QString path = Dir.File("files/" + name);
    QDir().mkpath(QFileInfo(path).path());
    WriteAll(path, bytes);
    return path;
  }

  QStringList Rows(const QString &sql) {
    QStringList rows;
    for (const QByteArray &row : Admin().Column(sql))
      rows << QString::fromUtf8(row);
    return rows;
  }

  // Matches the id || '=' || encode(sha256(data), 'hex') form of the rows read back, so the bytes
  // compare exactly.
  static QString Entry(const QString &key, const QByteArray &content) {
    return key + "=" + Sha256Hex(content);
  }

  TempDir Dir;
};

TEST_F(LobImportCommandLineTest, InsertsNumericKeysAndReportsTheFileThatFails) {
  Admin().Exec(QString("CREATE TABLE %1.cli_numeric (id bigint, data bytea)").arg(Schema()));
  // 70000 random bytes, plus four bytes holding NUL and 0xFE, so any change to binary content
  // shows in the hash.
  const QByteArray seven = RandomBytes(70000, 5), thousand("\0\x01\0\xFE", 4);
  Put("7.bin", seven);
  // The underscore is dropped from the key, so this row is stored with id 1000.
  Put("1_000.dat", thousand);
  // An empty file still gives a row, with empty data.
  Put("3.bin", QByteArray());
  const QString abc = Put("abc.dat", "not a number");
  WriteTask({"Schema=" + Schema(), "Table=cli_numeric", "LobField=data",
             "LoadFolder=" + Dir.File("files"), "NameField=id", "ImportType=0"});

  const RunResult r = RunTask();

  // 2 marks a run in which some files failed; here only abc.dat fails.
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_TRUE(QString::fromUtf8(r.err).contains("\"abc\" can not insert to field \"id\""))
      << r.err.toStdString();
  // The log holds the file's path, then the message, each line ending in CR LF.
  EXPECT_TRUE(QString::fromUtf8(ReadAll(Dir.File("run.log")))
                  .contains(abc + "\r\n\"abc\" can not insert to field \"id\"\r\n"));
  // Ordered by the bigint id, so the rows come as 3, 7, 1000, and there is no row for abc.
  EXPECT_EQ(Rows(QString("SELECT id || '=' || encode(sha256(data), 'hex') FROM %1.cli_numeric "
                         "ORDER BY id")
                     .arg(Schema())),
            QStringList({Entry("3", {}), Entry("7", seven), Entry("1000", thousand)}));
}

TEST_F(LobImportCommandLineTest, UpdatesTextKeysWithEverySelectionOption) {
  Admin().Exec(QString("CREATE TABLE %1.cli_update (name text, body text, ext text, dir text);"
                       "INSERT INTO %1.cli_update (name) VALUES ('a.txt'), ('b.txt'), ('c.txt'), "
                       "('d.dat'), ('a')")
                   .arg(Schema()));
  const QByteArray a = QString("erste Zeile\nzweite: Grüße, 東京\n").toUtf8();
  const QByteArray b = "line\r\nline\r\n";
  Put("a.txt", a);
  // The stored text is b without its UTF-8 BOM, with its CR LF kept.
  Put("sub/b.txt", "\xEF\xBB\xBF" + b);
  Put("sub/deep/c.txt", QByteArray());
  Put("d.dat", "not a text file of the task");
  // IncludeNameExt keeps .txt in the key, so a.txt updates row a.txt and row a stays null. Ext=txt
  // leaves d.dat out, and AfterLoadFolder stores the last folder name (files, sub or deep) rather
  // than the path.
  WriteTask({"Schema=" + Schema(), "Table=cli_update", "LobField=body",
             "LoadFolder=" + Dir.File("files") + "/", "IncludeSubFolder=1", "NameField=name",
             "IncludeNameExt=1", "ImportType=1", "ExtType=1", "Ext=txt", "UseMoreOptions=1",
             "ExtensionField=ext", "FolderField=dir", "AfterLoadFolder=1"});

  const RunResult r = RunTask();

  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  // The C collation puts a before a.txt whatever the server's locale; the empty c.txt gives the
  // hash of nothing, not null.
  EXPECT_EQ(Rows(QString("SELECT name || '|' || coalesce(encode(sha256(convert_to(body, 'UTF8')), "
                         "'hex'), 'null') || '|' || coalesce(ext, '') || '|' || coalesce(dir, '') "
                         "FROM %1.cli_update ORDER BY name COLLATE \"C\"")
                     .arg(Schema())),
            QStringList({"a|null||", "a.txt|" + Sha256Hex(a) + "|txt|files",
                         "b.txt|" + Sha256Hex(b) + "|txt|sub",
                         "c.txt|" + Sha256Hex(QByteArray()) + "|txt|deep", "d.dat|null||"}));
}

TEST_F(LobImportCommandLineTest, DateKeysFollowTheFirstFilesLayoutAndAreNeverMadeUp) {
  Admin().Exec(QString("CREATE TABLE %1.cli_dates (day date, data bytea)").arg(Schema()));
  const QByteArray march = RandomBytes(500, 9), december("\0", 1);
  Put("2021-03-04.pdf", march);
  Put("2021-12-31.pdf", december);
  // A valid date written day first; the expectations show it fails and is not stored.
  const QString other = Put("31-12-2021.pdf", "another layout");
  WriteTask({"Schema=" + Schema(), "Table=cli_dates", "LobField=data",
             "LoadFolder=" + Dir.File("files"), "NameField=day"});

  const RunResult r = RunTask();

  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  const QString message = "\"31-12-2021\" does not match the date format \"yyyy-mm-dd\"";
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(message)) << r.err.toStdString();
  EXPECT_TRUE(
      QString::fromUtf8(ReadAll(Dir.File("run.log"))).contains(other + "\r\n" + message + "\r\n"));
  // Only the two names in the yyyy-mm-dd layout are stored, each under its own date.
  EXPECT_EQ(Rows(QString("SELECT to_char(day, 'YYYY-MM-DD') || '=' || encode(sha256(data), 'hex') "
                         "FROM %1.cli_dates ORDER BY day")
                     .arg(Schema())),
            QStringList({Entry("2021-03-04", march), Entry("2021-12-31", december)}));
}

// Every file on the disk is a row or a named failure, and the exit status
// says so: a name that is no UTF-8 is imported as shown, a file too large for
// a value fails alone and the run goes on.
TEST_F(LobImportCommandLineTest, EveryFileIsARowOrANamedFailure) {
  Admin().Exec(QString("CREATE TABLE %1.cli_every (name text, data bytea)").arg(Schema()));
  Put("a.bin", "first");
  const QString big = Put("big.bin", {});
  // 1100 × 1024 × 1024 = 1153433600 bytes, the size the error message reports.
  ASSERT_TRUE(QFile::resize(big, 1100LL * 1024 * 1024)); // sparse: no room on the disk
  Put("z.bin", "last");
  {
    // The name is built from raw bytes so that the file carries a name that is not UTF-8.
    const QByteArray path = QFile::encodeName(Dir.File("files")) + "/caf\xe9.bin";
    FILE *file = std::fopen(path.constData(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("Latin-1 name", file);
    std::fclose(file);
  }
  WriteTask({"Schema=" + Schema(), "Table=cli_every", "LobField=data",
             "LoadFolder=" + Dir.File("files"), "NameField=name", "ImportType=0"});

  const RunResult r = RunTask();

  // The run goes on past the large file: a, the Latin-1 name and z are stored, so the log counts 3
  // records and 1 failure.
  EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.err).contains("The file is too large to import: 1153433600 "
                                                "bytes, more than the 1072693248 bytes"))
      << r.err.toStdString();
  const QString log = QString::fromUtf8(ReadAll(Dir.File("run.log")));
  EXPECT_TRUE(log.contains(big + "\r\nThe file is too large to import")) << log.toStdString();
  EXPECT_TRUE(log.contains("3 records")) << log.toStdString();
  EXPECT_TRUE(log.contains("1 rows can not convert.")) << log.toStdString();
  // The Latin-1 name's key is stored in its shown form, with byte 0xE9 written as \351.
  EXPECT_EQ(
      Rows(QString("SELECT name || '=' || encode(sha256(data), 'hex') FROM %1.cli_every "
                   "ORDER BY name COLLATE \"C\"")
               .arg(Schema())),
      QStringList({Entry("a", "first"), Entry("caf\\351", "Latin-1 name"), Entry("z", "last")}));
}

TEST_F(LobImportCommandLineTest, RefusedTaskEndsTheRunBeforeAnyFile) {
  Admin().Exec(QString("CREATE TABLE %1.cli_refused (id int, data bytea)").arg(Schema()));
  Put("1.bin", "one");
  WriteTask({"Schema=" + Schema(), "Table=cli_refused", "LobField=data",
             "LoadFolder=" + Dir.File("files"), "NameField=id", "UseMoreOptions=1",
             "ExtensionField=data"});

  const RunResult r = RunTask();

  // 1 means the task was refused; the table stays empty even though 1.bin is in the folder.
  EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
  EXPECT_TRUE(QString::fromUtf8(r.err).contains(
      "The extension field \"data\" is also the LOB field; choose another field for the file "
      "extensions."))
      << r.err.toStdString();
  EXPECT_EQ(Admin().Value(QString("SELECT count(*) FROM %1.cli_refused").arg(Schema())), "0");
}

} // namespace
