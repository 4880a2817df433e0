// The logon options: the INI section byte for byte, the command-line
// arguments, the checks, and the recent-connection hooks.

#include "ConfigFolderFixture.h"

#include "app/PasswordProtection.h"
#include "app/Settings.h"
#include "db/NameValueList.h"
#include "db/PostgresDBLogonOption.h"
#include "db/SSHTunnelSettings.h"
#include "platform/core/Exception.h"
#include "platform/ini/IniFile.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

using testenv::ReadAll;
using testenv::TempDir;
using testenv::WriteAll;

namespace {

// The expected permissions of every file the option writes: read and write for the owner, nothing
// for group or others. Qt reports the User bits together with the Owner bits when the process owns
// the file.
const QFileDevice::Permissions OwnerReadWrite =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;

// Each setter records its value. A Port still at -1 shows that SetPort was never called.
class FakeTunnel : public ISSHTunnelSettings {
public:
  void SetHost(const QString &host) override { Host = host; }
  void SetPort(int port) override { Port = port; }
  void SetUserName(const QString &userName) override { UserName = userName; }
  void SetPassword(const QString &password) override { Password = password; }
  QString Host, UserName, Password;
  int Port = -1;
};

// Fills every field, with both passwords saved and SSH on, so that a save writes every key.
void MakeFull(TPostgresDBLogonOption &option) {
  option.SavePassword = true;
  option.Password = "secret";
  option.UseUnicode = "True";
  option.UseSSH = true;
  option.SSHOption.SSHHost = "ssh.example.com";
  option.SSHOption.SSHPort = 2222;
  option.SSHOption.SSHUserName = "tunnel";
  option.SSHOption.SSHSavePassword = true;
  option.SSHOption.SSHPassword = "12345678";
  option.Server = "db.example.com";
  option.Port = "5433";
  option.Username = "postgres";
  option.Database = "sales";
}

// The body is written after a "[SourceDB]" header and loaded from that section.
std::unique_ptr<TPostgresDBLogonOption> Loaded(const QByteArray &sectionBody) {
  TempDir dir;
  WriteAll(dir.File("l.ini"), "[SourceDB]\r\n" + sectionBody);
  auto option = std::make_unique<TPostgresDBLogonOption>();
  option->LoadFromIni(dir.File("l.ini"), "SourceDB");
  return option;
}

// Each save goes into a new file, so the bytes returned are only what SaveToIni writes.
QByteArray Saved(TPostgresDBLogonOption &option) {
  TempDir dir;
  option.SaveToIni(dir.File("s.ini"), "SourceDB");
  return ReadAll(dir.File("s.ini"));
}

// Each line is split at its first '=': the rest, including any further '=', is the value, and a
// line without '=' gets an empty value.
TNameValueList Params(const QStringList &lines) {
  TNameValueList params;
  for (const QString &line : lines)
    params.SetValue(line.section('=', 0, 0), line.section('=', 1));
  return params;
}

} // namespace

// Keys are written in a fixed order, with booleans as 1 or 0, DBType added, and each saved
// password written in enciphered form with its Encrypted flag set to 1.
TEST(LogonOptionTest, SectionIsWrittenInKeyOrderWithStoredPasswords) {
  TempDir dir;
  const QString file = dir.File("Postgres_2022_04_11_09_05_07.ini");
  TPostgresDBLogonOption option;
  MakeFull(option);
  option.SaveToIni(file, "Postgres");

  EXPECT_EQ(ReadAll(file), QByteArray("[Postgres]\r\n"
                                      "SavePassword=1\r\n"
                                      "PasswordEncrypted=1\r\n"
                                      "Paamvyja=1859F4H0W7LR5032\r\n"
                                      "UseUnicode=1\r\n"
                                      "UseSSH=1\r\n"
                                      "DBType=PostgreSQL\r\n"
                                      "SSHHost=ssh.example.com\r\n"
                                      "SSHPort=2222\r\n"
                                      "SSHUserName=tunnel\r\n"
                                      "SSHSavePassword=1\r\n"
                                      "SSHPasswordEncrypted=1\r\n"
                                      "SSHPassword=7D1FB9AF0DFCF2C7\r\n"
                                      "Server=db.example.com\r\n"
                                      "Port=5433\r\n"
                                      "Username=postgres\r\n"
                                      "Database=sales\r\n"));
  EXPECT_EQ(QFileInfo(file).permissions(), OwnerReadWrite);

  // The section is read back as "postgres" though it was written as "Postgres", so section names
  // match regardless of letter case. The enciphered passwords come back as their original text.
  TPostgresDBLogonOption back;
  back.LoadFromIni(file, "postgres");
  EXPECT_EQ(back.Password, "secret");
  EXPECT_TRUE(back.SavePassword);
  EXPECT_TRUE(back.PasswordEncrypted);
  EXPECT_EQ(back.UseUnicode, "True");
  EXPECT_TRUE(back.UseSSH);
  EXPECT_EQ(back.SSHOption.SSHHost, "ssh.example.com");
  EXPECT_EQ(back.SSHOption.SSHPort, 2222);
  EXPECT_EQ(back.SSHOption.SSHUserName, "tunnel");
  EXPECT_TRUE(back.SSHOption.SSHSavePassword);
  EXPECT_EQ(back.SSHOption.SSHPassword, "12345678");
  EXPECT_EQ(back.Server, "db.example.com");
  EXPECT_EQ(back.Port, "5433");
  EXPECT_EQ(back.Username, "postgres");
  EXPECT_EQ(back.Database, "sales");
}

// A task file already on disk keeps its other sections, and is narrowed to its
// owner once it holds a logon section.
TEST(LogonOptionTest, WritingIntoATaskFileKeepsTheRestAndMakesItPrivate) {
  TempDir dir;
  const QString file = dir.File("task.elt");
  WriteAll(file, "[Export]\r\nTable=t\r\n[SourceDB]\r\nSSHHost=old\r\nExtra=x\r\n");
  QFile::setPermissions(file, OwnerReadWrite | QFile::ReadGroup | QFile::ReadOther);
  TPostgresDBLogonOption option;
  option.Server = "h";
  // The other section and the keys already in this section stay where they are, new keys follow
  // them, and the group and other read bits are removed.
  option.SaveToIni(file, "SourceDB");

  const QByteArray text = ReadAll(file);
  EXPECT_TRUE(text.startsWith("[Export]\r\nTable=t\r\n[SourceDB]\r\nSSHHost=old\r\nExtra=x\r\n"
                              "SavePassword=0\r\nPasswordEncrypted=0\r\nPassword=\r\n"))
      << text.toStdString();
  EXPECT_EQ(QFileInfo(file).permissions(), OwnerReadWrite);
}

// Password is read only when SavePassword is 1, and it is taken as plain text when
// PasswordEncrypted is 0. UseUnicode reads as True only for 1, not for the word True. Blanks
// around keys and values are trimmed. Port defaults to 5432 and keeps text that is not a number.
TEST(LogonOptionTest, ReadingSections) {
  const struct {
    const char *name;
    const char *body;
    bool savePassword;
    const char *password;
    const char *useUnicode;
    const char *port;
  } cases[] = {
      {"no SavePassword: the password is not read",
       "SavePassword=0\r\nPasswordEncrypted=1\r\n"
       "Paamvyja=1859F4H0W7LR5032\r\n",
       false, "", "False", "5432"},
      {"stored enciphered",
       "SavePassword=1\r\nPasswordEncrypted=1\r\nPaamvyja=1859F4H0W7LR5032\r\n", true, "secret",
       "False", "5432"},
      {"stored plain", "SavePassword=1\r\nPasswordEncrypted=0\r\nPaamvyja=1859F4H0W7LR5032\r\n",
       true, "243864BD65A01DB0", "False", "5432"},
      {"saved but empty", "SavePassword=1\r\nPasswordEncrypted=1\r\nPassword=\r\n", true, "",
       "False", "5432"},
      {"UseUnicode as the word True", "UseUnicode=True\r\n", false, "", "False", "5432"},
      {"UseUnicode 1", "UseUnicode=1\r\n", false, "", "True", "5432"},
      {"hand-edited blanks", " Port = 6000 \r\nUseUnicode = 1\r\n", false, "", "True", "6000"},
      {"port kept as text", "Port=abc\r\n", false, "", "False", "abc"},
      {"empty section", "", false, "", "False", "5432"},
  };
  for (const auto &c : cases) {
    const auto loaded = Loaded(c.body);
    const TPostgresDBLogonOption &option = *loaded;
    EXPECT_EQ(option.SavePassword, c.savePassword) << c.name;
    EXPECT_EQ(option.Password, QString(c.password)) << c.name;
    EXPECT_EQ(option.UseUnicode, QString(c.useUnicode)) << c.name;
    EXPECT_EQ(option.Port, QString(c.port)) << c.name;
  }
}

TEST(LogonOptionTest, MissingFileReadsDefaults) {
  TempDir dir;
  TPostgresDBLogonOption option;
  MakeFull(option);
  option.UseSSH = false;
  // Loading from a missing file resets every field checked here to its default instead of keeping
  // the values set by MakeFull.
  option.LoadFromIni(dir.File("none.ini"), "Postgres");
  EXPECT_FALSE(option.SavePassword);
  EXPECT_EQ(option.Password, "");
  EXPECT_EQ(option.Server, "");
  EXPECT_EQ(option.Port, "5432");
  EXPECT_EQ(option.Username, "");
  EXPECT_EQ(option.Database, "");
  EXPECT_EQ(option.UseUnicode, "False");
}

TEST(LogonOptionTest, ReaderMakesTheFileNameAbsolute) {
  TempDir dir;
  WriteAll(dir.File("rel.ini"), "[Postgres]\r\nServer=relative\r\n");
  const QString old = QDir::currentPath();
  // The relative name is resolved against the current directory at load time. The earlier
  // directory is restored before the assertion, so a failure cannot leave it changed.
  QDir::setCurrent(dir.Path());
  TPostgresDBLogonOption option;
  option.LoadFromIni("rel.ini", "Postgres");
  QDir::setCurrent(old);
  EXPECT_EQ(option.Server, "relative");
}

// Password is written only when it is saved, and PasswordEncrypted follows SavePassword.
// UseUnicode is written as 1 for "True", "TRUE" and "-1", and as 0 for "yes" and empty text. A new
// option's Port is empty and is written as "Port=". No SSH keys are written while UseSSH is off.
TEST(LogonOptionTest, WritingValues) {
  const struct {
    const char *name;
    bool savePassword;
    const char *password;
    const char *useUnicode;
    const char *expected; // the first five keys
  } cases[] = {
      {"saved, empty password", true, "", "True",
       "SavePassword=1\r\nPasswordEncrypted=1\r\nPassword=\r\nUseUnicode=1\r\nUseSSH=0\r\n"},
      {"not saved", false, "secret", "False",
       "SavePassword=0\r\nPasswordEncrypted=0\r\nPassword=\r\nUseUnicode=0\r\nUseSSH=0\r\n"},
      {"UseUnicode yes", false, "", "yes",
       "SavePassword=0\r\nPasswordEncrypted=0\r\nPassword=\r\nUseUnicode=0\r\nUseSSH=0\r\n"},
      {"UseUnicode -1", false, "", "-1",
       "SavePassword=0\r\nPasswordEncrypted=0\r\nPassword=\r\nUseUnicode=1\r\nUseSSH=0\r\n"},
      {"UseUnicode TRUE", false, "", "TRUE",
       "SavePassword=0\r\nPasswordEncrypted=0\r\nPassword=\r\nUseUnicode=1\r\nUseSSH=0\r\n"},
      {"UseUnicode never set", false, "", "",
       "SavePassword=0\r\nPasswordEncrypted=0\r\nPassword=\r\nUseUnicode=0\r\nUseSSH=0\r\n"},
  };
  for (const auto &c : cases) {
    TPostgresDBLogonOption option;
    option.SavePassword = c.savePassword;
    option.Password = c.password;
    option.UseUnicode = c.useUnicode;
    EXPECT_EQ(Saved(option),
              QByteArray("[SourceDB]\r\n") + c.expected +
                  "DBType=PostgreSQL\r\nServer=\r\nPort=\r\nUsername=\r\nDatabase=\r\n")
        << c.name;
  }
}

TEST(LogonOptionTest, WithoutSSHNoSSHKeyIsWrittenAndOldOnesStay) {
  TempDir dir;
  const QString file = dir.File("t.ini");
  TPostgresDBLogonOption option;
  MakeFull(option);
  option.SaveToIni(file, "Postgres");
  option.UseSSH = false;
  option.SSHOption.SSHHost = "changed";
  // The second save writes UseSSH=0 but no SSH keys, so the SSH keys of the first save stay in the
  // file with their old host.
  option.SaveToIni(file, "Postgres");
  const QByteArray text = ReadAll(file);
  EXPECT_TRUE(text.contains("UseSSH=0\r\n"));
  EXPECT_TRUE(text.contains("SSHHost=ssh.example.com\r\n"));

  // Read back with "UseSSH" 0, the SSH keys are ignored and the SSH settings
  // of an earlier load stay.
  TPostgresDBLogonOption reader;
  reader.SSHOption.SSHHost = "earlier";
  reader.SSHOption.SSHPort = 2200;
  reader.SSHOption.SSHUserName = "me";
  reader.SSHOption.SSHPassword = "pw";
  reader.LoadFromIni(file, "Postgres");
  EXPECT_FALSE(reader.UseSSH);
  EXPECT_EQ(reader.SSHOption.SSHHost, "earlier");
  EXPECT_EQ(reader.SSHOption.SSHPort, 2200);
  EXPECT_EQ(reader.SSHOption.SSHUserName, "me");
  EXPECT_EQ(reader.SSHOption.SSHPassword, "pw");
}

// SSHPasswordEncrypted is written as 1 even when the password is not saved, and in that case the
// password is left empty.
TEST(SSHConnectionOptionTest, StoredKeys) {
  TempDir dir;
  const QString file = dir.File("s.ini");
  TSSHConnectionOption option;
  option.SSHHost = "h";
  option.SSHPort = 22;
  option.SSHUserName = "u";
  option.SSHPassword = "secret";
  option.SSHSavePassword = false;
  option.SaveToIni(file, "S");
  EXPECT_EQ(ReadAll(file), QByteArray("[S]\r\nSSHHost=h\r\nSSHPort=22\r\nSSHUserName=u\r\n"
                                      "SSHSavePassword=0\r\nSSHPasswordEncrypted=1\r\n"
                                      "SSHPassword=\r\n"));
  EXPECT_EQ(QFileInfo(file).permissions(), OwnerReadWrite);

  option.SSHSavePassword = true;
  option.SSHPassword = "";
  option.SaveToIni(file, "S");
  EXPECT_TRUE(ReadAll(file).endsWith("SSHSavePassword=1\r\nSSHPasswordEncrypted=1\r\n"
                                     "SSHPassword=\r\n"));
}

// The port defaults to 22. SSHPassword is read whatever SSHSavePassword says, and it is taken as
// plain text when SSHPasswordEncrypted is 0. A missing password key still replaces "before" with
// empty text.
TEST(SSHConnectionOptionTest, ReadingKeys) {
  const struct {
    const char *name;
    const char *body;
    int port;
    const char *password;
  } cases[] = {
      {"no port", "SSHHost=h\r\n", 22, ""},
      {"enciphered", "SSHPort=2022\r\nSSHPasswordEncrypted=1\r\nSSHPaamvyja=1859F4H0W7LR5032\r\n",
       2022, "secret"},
      {"plain, written by hand", "SSHPasswordEncrypted=0\r\nSSHPassword=hand\r\n", 22, "hand"},
      {"read whatever SSHSavePassword says",
       "SSHSavePassword=0\r\nSSHPasswordEncrypted=1\r\nSSHPaamvyja=1859F4H0W7LR5032\r\n", 22,
       "secret"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    WriteAll(dir.File("s.ini"), QByteArray("[S]\r\n") + c.body);
    TSSHConnectionOption option;
    option.SSHPassword = "before";
    option.LoadFromIni(dir.File("s.ini"), "S");
    EXPECT_EQ(option.SSHPort, c.port) << c.name;
    EXPECT_EQ(option.SSHPassword, QString(c.password)) << c.name;
  }
}

TEST(LogonOptionTest, UndecipherableStoredPasswordRaises) {
  TempDir dir;
  WriteAll(dir.File("bad.ini"),
           "[P]\r\nSavePassword=1\r\nPasswordEncrypted=1\r\nPassword=XYZ!\r\n");
  TPostgresDBLogonOption option;
  // The keys read before the password keep their loaded values, so SavePassword is already true
  // when the load throws.
  EXPECT_THROW(option.LoadFromIni(dir.File("bad.ini"), "P"), EQuenbyError);
  EXPECT_TRUE(option.SavePassword);
}

// Each of the six fields is replaced, with empty text when no argument names it. A postgres_ name
// wins over the short name unless its value is blank. Argument names ignore letter case, so "Port"
// matches port. The unicode value is lowercased.
TEST(LogonOptionTest, CommandLineArguments) {
  const struct {
    const char *name;
    QStringList params;
    const char *user, *password, *server, *database, *port, *unicode;
  } cases[] = {
      {"long names",
       {"postgres_username= bob ", "postgres_password=pw ", "postgres_server=h1",
        "postgres_database=d1", "postgres_port=5433", "postgres_unicode= True "},
       "bob",
       "pw",
       "h1",
       "d1",
       "5433",
       "true"},
      {"short names",
       {"username=al", "password=p", "server=h2", "database=d2", "port=6000", "unicode=YES"},
       "al",
       "p",
       "h2",
       "d2",
       "6000",
       "yes"},
      {"blank long name falls back to the short one",
       {"postgres_server=  ", "server=db1"},
       "",
       "",
       "db1",
       "",
       "",
       ""},
      {"long name wins", {"postgres_server=a", "server=b"}, "", "", "a", "", "", ""},
      // Trimming takes the control characters and blanks only: a password may
      // end in a no-break space.
      {"only characters up to the blank are trimmed",
       {"postgres_password=\x01 pa ss\u00A0\r", "username=\u3000al"},
       "\u3000al",
       "pa ss\u00A0",
       "",
       "",
       "",
       ""},
      {"names ignore letter case", {"POSTGRES_USERNAME=x", "Port=abc"}, "x", "", "", "", "abc", ""},
      {"nothing given", {"task=t.elt"}, "", "", "", "", "", ""},
  };
  for (const auto &c : cases) {
    TPostgresDBLogonOption option;
    MakeFull(option);
    option.LoadFromParams(Params(c.params));
    EXPECT_EQ(option.Username, QString(c.user)) << c.name;
    EXPECT_EQ(option.Password, QString(c.password)) << c.name;
    EXPECT_EQ(option.Server, QString(c.server)) << c.name;
    EXPECT_EQ(option.Database, QString(c.database)) << c.name;
    EXPECT_EQ(option.Port, QString(c.port)) << c.name;
    EXPECT_EQ(option.UseUnicode, QString(c.unicode)) << c.name;
    // Fields without arguments keep their values.
    EXPECT_TRUE(option.UseSSH) << c.name;
    EXPECT_TRUE(option.SavePassword) << c.name;
    EXPECT_EQ(option.SSHOption.SSHHost, "ssh.example.com") << c.name;
  }
}

// A logon kept for a run without a window may leave its password to
// PGPASSWORD or ~/.pgpass; every other field is required either way.
TEST(LogonOptionTest, Validate) {
  const struct {
    const char *user, *password, *server, *port;
    const char *message, *messageWithoutPassword; // "earlier" when the check passes
  } cases[] = {
      {"", "", "", "", "Please enter Username.", "Please enter Username."},
      {"u", "", "h", "1", "Please enter Password.", "earlier"},
      {"u", "", "", "1", "Please enter Password.", "Please enter Server (hostname or ip)."},
      {"u", "p", "", "1", "Please enter Server (hostname or ip).",
       "Please enter Server (hostname or ip)."},
      {"u", "p", "h", "", "Please enter Port.", "Please enter Port."},
      {"u", "", "h", "", "Please enter Password.", "Please enter Port."},
      {"u", "p", "h", "5432", "earlier", "earlier"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.user << "|" << c.password << "|" << c.server << "|" << c.port);
    for (const bool withPassword : {true, false}) {
      TPostgresDBLogonOption option;
      option.ErrorMessage = "earlier";
      option.Username = c.user;
      option.Password = c.password;
      option.Server = c.server;
      option.Port = c.port;
      const QString expected = withPassword ? c.message : c.messageWithoutPassword;
      EXPECT_EQ(withPassword ? option.Validate() : option.ValidateWithoutPassword(),
                expected == "earlier")
          << withPassword;
      EXPECT_EQ(option.ErrorMessage, expected) << withPassword;
    }
  }
}

// UseSSH is shown as -1 or 0, and UseUnicode as its stored text. No password, server or user name
// appears.
TEST(LogonOptionTest, DescriptionHoldsNoPassword) {
  TPostgresDBLogonOption option;
  MakeFull(option);
  EXPECT_EQ(option.GetDescription(), "DBType: PostgreSQL, UseSSH: -1, UseUnicode: True");
  option.UseSSH = false;
  option.UseUnicode = "";
  EXPECT_EQ(option.GetDescription(), "DBType: PostgreSQL, UseSSH: 0, UseUnicode: ");
}

// All four SSH settings, the password included, reach the tunnel.
TEST(LogonOptionTest, SSHSettingsReachTheTunnel) {
  TPostgresDBLogonOption option;
  MakeFull(option);
  FakeTunnel tunnel;
  option.SSHOption.ApplyTo(tunnel);
  EXPECT_EQ(tunnel.Host, "ssh.example.com");
  EXPECT_EQ(tunnel.Port, 2222);
  EXPECT_EQ(tunnel.UserName, "tunnel");
  EXPECT_EQ(tunnel.Password, "12345678");
}

namespace {

// The recent-connection hooks write into the configuration folder.
class RecentConnectionTest : public ConfigFolderTest {
protected:
  // The saved option files in the configuration folder, sorted by name.
  static QStringList OptionFiles() {
    return QDir(GetAppConfigFolder()).entryList({"Postgres_*.ini"}, QDir::Files, QDir::Name);
  }
  // Waits for the start of a second, so that what follows runs within it.
  static void StartOfASecond() {
    while (QTime::currentTime().msec() > 200)
      QThread::msleep(20);
  }
  // Saves one option under each description in turn within one second, its
  // field set to the paired value before each save.
  static void SaveWithinOneSecond(QString TPostgresDBLogonOption::*field,
                                  const QList<std::pair<QString, QString>> &saves) {
    TPostgresDBLogonOption option;
    option.OpenRecentList("");
    StartOfASecond();
    for (const auto &[value, description] : saves) {
      option.*field = value;
      option.SaveToRecent(description);
    }
  }
};

} // namespace

// The file name carries the date and time to the second. The list line holds the time, the full
// file path and the description, separated by '|' and ending in CRLF. A second option reading the
// same list replaces the combo items and loads the file, passwords included.
TEST_F(RecentConnectionTest, SavedLogonComesBackThroughItsDescription) {
  TPostgresDBLogonOption option;
  MakeFull(option);
  option.OpenRecentList("");
  option.SaveToRecent("postgres@db.example.com:5433:sales");

  const QStringList files = OptionFiles();
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QRegularExpression("\\APostgres_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d\\.ini\\z")
                  .match(files[0])
                  .hasMatch())
      << files[0].toStdString();
  const QString file = GetAppConfigFolder() + files[0];
  EXPECT_EQ(QFileInfo(file).permissions(), OwnerReadWrite);
  EXPECT_TRUE(ReadAll(file).startsWith("[Postgres]\r\nSavePassword=1\r\n"));

  const QByteArray list = ReadAll(GetAppConfigFolder() + "recent_postgres_list.txt");
  EXPECT_TRUE(QRegularExpression("\\A\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\|" +
                                 QRegularExpression::escape(file) +
                                 "\\|postgres@db\\.example\\.com:5433:sales\\r\\n\\z")
                  .match(QString::fromUtf8(list))
                  .hasMatch())
      << list.toStdString();
  EXPECT_EQ(option.RecentEntry.FileName, file);

  TPostgresDBLogonOption other;
  other.OpenRecentList("");
  QStringList items{"stale"};
  other.FillRecentCombo(items);
  EXPECT_EQ(items, QStringList{"postgres@db.example.com:5433:sales"});
  other.LoadRecent(items[0]);
  EXPECT_EQ(other.Server, "db.example.com");
  EXPECT_EQ(other.Password, "secret");
  EXPECT_EQ(other.SSHOption.SSHPassword, "12345678");
}

// Two saves within the same second still produce two files, and the combo lists the newest first.
TEST_F(RecentConnectionTest, TwoLogonsInOneSecondGetTwoFiles) {
  SaveWithinOneSecond(&TPostgresDBLogonOption::Server,
                      {{"one", "u@one:5432:d"}, {"two", "u@two:5432:d"}});
  ASSERT_EQ(OptionFiles().size(), 2);

  TPostgresDBLogonOption reader;
  reader.OpenRecentList("");
  QStringList items;
  reader.FillRecentCombo(items);
  EXPECT_EQ(items, (QStringList{"u@two:5432:d", "u@one:5432:d"}));
  reader.LoadRecent("u@one:5432:d");
  EXPECT_EQ(reader.Server, "one");
  reader.LoadRecent("u@two:5432:d");
  EXPECT_EQ(reader.Server, "two");
}

// The same connection twice in one second: the old entry's file is deleted,
// and that must not be the new entry's file.
TEST_F(RecentConnectionTest, SameConnectionTwiceInOneSecondKeepsTheNewFile) {
  // Saving the same description again replaces its entry: one file is left, and it holds the
  // second value.
  SaveWithinOneSecond(&TPostgresDBLogonOption::Database,
                      {{"first", "u@h:5432:d"}, {"second", "u@h:5432:d"}});

  ASSERT_EQ(OptionFiles().size(), 1);
  TPostgresDBLogonOption reader;
  reader.OpenRecentList("");
  reader.LoadRecent("u@h:5432:d");
  EXPECT_EQ(reader.Database, "second");
}

// The list name is lowercased into the file name, so "Source" uses its own list, and the unnamed
// list is left without entries.
TEST_F(RecentConnectionTest, ListNamesAndUnknownEntries) {
  TPostgresDBLogonOption option;
  option.OpenRecentList("Source");
  option.SaveToRecent("u@h:5432:d");
  EXPECT_TRUE(QFile::exists(GetAppConfigFolder() + "recent_source_postgres_list.txt"));
  EXPECT_FALSE(QFile::exists(GetAppConfigFolder() + "recent_postgres_list.txt"));

  option.OpenRecentList("");
  QStringList items{"stale"};
  option.FillRecentCombo(items);
  EXPECT_TRUE(items.isEmpty());

  // An unknown description resets the fields to their defaults instead of keeping the old server.
  option.Server = "kept?";
  option.LoadRecent("nobody@nowhere:1:x");
  EXPECT_EQ(option.Server, "");
  EXPECT_EQ(option.Port, "5432");
}

// After 21 saves only 20 files remain, and the first description is the one that was dropped.
TEST_F(RecentConnectionTest, TwentyFirstConnectionTakesTheOldestFile) {
  TPostgresDBLogonOption option;
  option.OpenRecentList("");
  for (int i = 1; i <= 21; ++i)
    option.SaveToRecent(QString("u%1@h:5432:d").arg(i));
  EXPECT_EQ(OptionFiles().size(), 20);
  QStringList items;
  option.FillRecentCombo(items);
  ASSERT_EQ(items.size(), 20);
  EXPECT_EQ(items.first(), "u21@h:5432:d");
  EXPECT_EQ(items.last(), "u2@h:5432:d");
  // Every description still listed must point to a file that exists, so the dropped entry's file
  // is the one that was reused.
  for (const QString &description : items)
    EXPECT_TRUE(QFile::exists(option.RecentList->FindFileByDescription(description)))
        << description.toStdString();
}
