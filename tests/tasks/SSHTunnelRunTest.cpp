// An export task run by the built program whose "SourceDB" section logs on
// through the SSH tunnel: the test sshd forwards to the test PostgreSQL
// server, and the database server named in the section is never reached
// directly. A run without windows trusts only host keys stored before.

#include "CmdLineFixture.h"
#include "db/SSHConnection.h"
#include "platform/ssh/KnownHostsStore.h"
#include "support/ssh/SshTestSupport.h"

#include <QDir>
#include <QFile>

using namespace testenv;
using namespace cmdline;

namespace {

class SSHTunnelRunTest : public PgSchemaTest {
protected:
  void WriteTask(const QString &taskFile, const QString &table, const QString &folder) {
    ExportTask(table, folder).SaveToFile(taskFile);

    const PgServer pg = PgServer::FromEnv();
    TPostgresDBLogonOption option;
    option.Server = "db.invalid";
    option.Port = QString::number(pg.port);
    option.Username = pg.user;
    option.Password = pg.password;
    option.SavePassword = true;
    option.Database = pg.database;
    option.UseSSH = true;
    option.SSHOption.SSHHost = Ssh.host;
    option.SSHOption.SSHPort = Ssh.port;
    option.SSHOption.SSHUserName = Ssh.user;
    option.SSHOption.SSHPassword = Ssh.password;
    option.SSHOption.SSHSavePassword = true;
    option.SaveToIni(taskFile, QStringLiteral("SourceDB"));
  }

  QStringList FileHashes(const QString &folder) const {
    QStringList hashes;
    for (const QString &name : QDir(folder).entryList(QDir::Files, QDir::Name))
      hashes << name + "=" + Sha256Hex(ReadAll(folder + "/" + name));
    return hashes;
  }
  QStringList ServerHashes(const QString &table) const {
    QStringList hashes;
    for (const QByteArray &row :
         Admin().Column(QString("SELECT name || '.bin=' || encode(sha256(data), 'hex') FROM %1.%2 "
                                "ORDER BY name COLLATE \"C\"")
                            .arg(Schema(), table)))
      hashes << QString::fromUtf8(row);
    return hashes;
  }

  SshServer Ssh = SshServer::FromEnv();
  TempDir Dir;
};

} // namespace

TEST_F(SSHTunnelRunTest, ExportTaskRunsThroughTheTunnelOnceTheHostKeyIsStored) {
  Admin().Exec(QString("CREATE TABLE %1.tunnelled (id int, name text, data bytea)").arg(Schema()));
  const QList<std::pair<QString, QByteArray>> rows = {{"one", RandomBytes(300000, 5)},
                                                      {"two", QByteArray("\0\r\n\0", 4)}};
  qint64 id = 0;
  for (const auto &[name, data] : rows) {
    Admin().InsertBytes(Schema() + ".tunnelled", "data", ++id, data);
    Admin().Exec(
        QString("UPDATE %1.tunnelled SET name = '%2' WHERE id = %3").arg(Schema(), name).arg(id));
  }
  const QString out = Dir.File("out");
  QDir().mkpath(out);
  WriteTask(Dir.File("job.elt"), "tunnelled", out);

  // The store of the run's configuration folder, which the program shares.
  const QString storeFile = TSSHConnection::KeyStorageFileName();
  ASSERT_TRUE(QDir::cleanPath(storeFile).startsWith(
      QDir::cleanPath(qEnvironmentVariable("XDG_CONFIG_HOME") + "/PGQuenby/")));
  QFile::remove(storeFile);

  {
    SCOPED_TRACE("the key not stored yet: nobody to ask, so refused");
    const RunResult r = RunProgram({"task=job.elt", "logfile=run.log"}, Dir.Path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("At SSH connect: The SSH server")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("is not known yet")) << r.err.toStdString();
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_FALSE(QFile::exists(storeFile));
  }

  // As a windowed run that accepted the key would have left it.
  TKnownHostsStore(storeFile).Add(Ssh.host, Ssh.port, sshtest::ServerKeyBlob(Ssh, "ed25519"));
  QFile::remove(Dir.File("run.log"));

  const RunResult r = RunProgram({"task=job.elt", "logfile=run.log"}, Dir.Path());
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  EXPECT_EQ(FileHashes(out), ServerHashes("tunnelled"));
  ExpectEntries(RunLog(Dir.File("run.log")), {"\\[info\\]\tjob\\.elt", "2 records    Elapsed: .*"});
}
