// The password file read as libpq reads it: which line matches a logon, how
// its fields are escaped, and which files are not read at all.

#include "db/PgPassFile.h"

#include "support/TestEnv.h"
#include "ui/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// One logon with two host names: a line matches when its host field equals either of them and its
// port, database and user fields match too.
const TPgPassKey Key{{"db1", "tunnel.example"}, "5433", "sales", "loader"};

} // namespace

TEST(PgPassFileTest, TheFirstMatchingLineGivesThePassword) {
  const struct {
    const char *name;
    QByteArray text;
    // An empty host, port or database in a key matches as localhost, 5432 or the user name, as the
    // last cases show.
    TPgPassKey key;
    // The password expected, or std::nullopt when no line should match.
    std::optional<QString> password;
  } cases[] = {
      {"an exact line", "db1:5433:sales:loader:secret\n", Key, "secret"},
      {"the second host of the key", "tunnel.example:5433:sales:loader:secret\n", Key, "secret"},
      {"another host", "db2:5433:sales:loader:secret\n", Key, std::nullopt},
      {"another port", "db1:5432:sales:loader:secret\n", Key, std::nullopt},
      {"another database", "db1:5433:hr:loader:secret\n", Key, std::nullopt},
      {"another user", "db1:5433:sales:admin:secret\n", Key, std::nullopt},
      {"a prefix of the host", "db:5433:sales:loader:secret\n", Key, std::nullopt},
      {"a longer host", "db10:5433:sales:loader:secret\n", Key, std::nullopt},
      {"wildcards", "*:*:*:loader:wild\n", Key, "wild"},
      {"a star inside a field is a character", "db*:5433:sales:loader:x\n", Key, std::nullopt},
      {"an escaped star is no wildcard", "\\*:5433:sales:loader:x\n", Key, std::nullopt},
      {"the first match wins", "db1:*:*:*:first\ndb1:5433:sales:loader:second\n", Key, "first"},
      {"comments and blank lines are skipped",
       "# db1:5433:sales:loader:commented\n\n\r\ndb1:5433:sales:loader:real\n", Key, "real"},
      {"CR LF line ends", "db1:5433:sales:loader:secret\r\n", Key, "secret"},
      {"the last line without its end", "x:1:y:z:w\ndb1:5433:sales:loader:secret", Key, "secret"},
      {"escapes in the password", "db1:5433:sales:loader:a\\:b\\\\c\n", Key, "a:b\\c"},
      {"an unescaped colon ends the password", "db1:5433:sales:loader:pass:extra\n", Key, "pass"},
      {"an empty password", "db1:5433:sales:loader:\n", Key, ""},
      {"a line without a password", "db1:5433:sales:loader\n", Key, std::nullopt},
      {"escaped colons in a key field", "db1:5433:a\\:b:loader:colon\n",
       TPgPassKey{{"db1"}, "5433", "a:b", "loader"}, "colon"},
      {"an escaped backslash in a key field", "db1:5433:sales:dom\\\\user:bs\n",
       TPgPassKey{{"db1"}, "5433", "sales", "dom\\user"}, "bs"},
      {"an IPv6 host unescaped", "::1:5433:sales:loader:six\n",
       TPgPassKey{{"::1"}, "5433", "sales", "loader"}, "six"},
      {"no host is localhost", "localhost:5433:sales:loader:local\n",
       TPgPassKey{{""}, "5433", "sales", "loader"}, "local"},
      {"no port is 5432", "db1:5432:sales:loader:default\n",
       TPgPassKey{{"db1"}, "", "sales", "loader"}, "default"},
      {"no database is the user's", "db1:5433:loader:loader:own\n",
       TPgPassKey{{"db1"}, "5433", "", "loader"}, "own"},
      {"UTF-8 names", "db1:5433:d\xc3\xa9p\xc3\xb4t:loader:\xc3\xa9t\xc3\xa9\n",
       TPgPassKey{{"db1"}, "5433", QString::fromUtf8("d\xc3\xa9p\xc3\xb4t"), "loader"},
       QString::fromUtf8("\xc3\xa9t\xc3\xa9")},
  };
  // Each case passes the text straight to FindPgPassPassword with no file on disk, so only line
  // parsing and matching are exercised.
  for (const auto &c : cases)
    EXPECT_EQ(FindPgPassPassword(c.text, c.key), c.password) << c.name;
}

TEST(PgPassFileTest, OnlyAPrivateRegularFileIsRead) {
  testenv::TempDir dir;
  const QString file = dir.File("pass");
  testenv::WriteAll(file, "db1:5433:sales:loader:secret\n");
  // The mode of one file is changed between cases. Owner read, with or without owner write, is
  // accepted, and each tested group or other bit, execute included, makes ReadPgPassPassword
  // ignore the file.
  const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  const struct {
    const char *name;
    QFileDevice::Permissions mode;
    std::optional<QString> password;
  } cases[] = {
      {"0600", owner, "secret"},
      {"0400", QFileDevice::ReadOwner, "secret"},
      {"0640", owner | QFileDevice::ReadGroup, std::nullopt},
      {"0604", owner | QFileDevice::ReadOther, std::nullopt},
      {"0601", owner | QFileDevice::ExeOther, std::nullopt},
  };
  for (const auto &c : cases) {
    // ASSERT stops here if the mode can't be set, since the case would otherwise read the file
    // with the previous case's mode.
    ASSERT_TRUE(QFile(file).setPermissions(c.mode)) << c.name;
    EXPECT_EQ(ReadPgPassPassword(file, Key), c.password) << c.name;
  }
  // A missing file and a folder both give no password rather than an error.
  EXPECT_EQ(ReadPgPassPassword(dir.File("missing"), Key), std::nullopt);
  EXPECT_EQ(ReadPgPassPassword(dir.Path(), Key), std::nullopt) << "a folder";
}

TEST(PgPassFileTest, TheFileIsNamedByPGPASSFILEElseInTheHomeFolder) {
  {
    // The block limits named to these two lines, before the empty-value case below.
    const ScopedEnv named("PGPASSFILE", "/srv/jobs/nightly.pgpass");
    EXPECT_EQ(PgPassFileName(), "/srv/jobs/nightly.pgpass");
  }
  // An empty PGPASSFILE counts as unset, and the name falls back to .pgpass in the home folder.
  const ScopedEnv unnamed("PGPASSFILE", "");
  EXPECT_EQ(PgPassFileName(), QDir::homePath() + "/.pgpass");
}
