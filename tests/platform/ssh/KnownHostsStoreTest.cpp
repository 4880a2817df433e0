/*
 * Tests host-key parsing and the known-hosts store against keys made by ssh-keygen and files in
 * the form it writes. SshKeys makes one key of each kind once, and tests take its .pub file, its
 * decoded blob or that blob in base64. The host-key tests compare bit counts and MD5 fingerprints
 * with what KeygenFacts reads, and check that malformed blobs raise. The store tests cover entry
 * names, the bytes Add writes, matching under patterns, negation, markers and hashed names, and
 * errors on unusable paths.
 */
#include "platform/ssh/KnownHostsStore.h"
#include "platform/core/Exception.h"
#include "platform/ssh/SshHostKey.h"
#include "support/TestEnv.h"
#include "support/ssh/SshTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace sshtest;

namespace {

// Keys made by ssh-keygen once for the whole program.
class SshKeys {
public:
  // Made on first use and kept for the rest of the run, so ssh-keygen runs once per key kind
  // rather than once per test.
  static const SshKeys &Get() {
    static const SshKeys keys;
    return keys;
  }
  QString PubFile(const QString &name) const { return FDir.File(name + ".pub"); }
  QByteArray Blob(const QString &name) const { return PublicKeyBlob(PubFile(name)); }
  QByteArray Base64(const QString &name) const { return Blob(name).toBase64(); }

private:
  // Runs ssh-keygen quietly with an empty passphrase for each kind, passing -b only where a size
  // is given. Two ed25519 keys give a second key of the same type, and rsa4095 gives a size that
  // is no multiple of eight.
  SshKeys() {
    const struct {
      const char *name, *type, *bits;
    } kinds[] = {{"ed25519", "ed25519", nullptr}, {"ed25519-b", "ed25519", nullptr},
                 {"rsa2048", "rsa", "2048"},      {"rsa3072", "rsa", "3072"},
                 {"rsa4095", "rsa", "4095"},      {"ecdsa256", "ecdsa", "256"},
                 {"ecdsa384", "ecdsa", "384"},    {"ecdsa521", "ecdsa", "521"}};
    for (const auto &k : kinds) {
      QStringList args{"-q", "-N", "", "-t", k.type, "-f", FDir.File(k.name)};
      if (k.bits)
        args << "-b" << k.bits;
      RunTool("ssh-keygen", args);
    }
  }
  // The keys live in this temporary folder for as long as the object lives.
  testenv::TempDir FDir;
};

void WriteText(const QString &path, const QByteArray &text) {
  testenv::WriteAll(path, text);
}

} // namespace

TEST(SshHostKey, BitsAndFingerprintAgreeWithSshKeygen) {
  for (const char *name :
       {"ed25519", "rsa2048", "rsa3072", "rsa4095", "ecdsa256", "ecdsa384", "ecdsa521"}) {
    SCOPED_TRACE(name);
    const QByteArray blob = SshKeys::Get().Blob(name);
    int bits = 0;
    QString fingerprint;
    KeygenFacts(SshKeys::Get().PubFile(name), bits, fingerprint);
    EXPECT_EQ(SshKeyBits(blob), bits);
    EXPECT_EQ(SshMd5Fingerprint(blob), fingerprint);
    EXPECT_EQ(SshMd5Fingerprint(blob).size(), 47); // 16 pairs and 15 colons
  }
  EXPECT_EQ(SshKeyTypeName(SshKeys::Get().Blob("rsa2048")), "ssh-rsa");
  EXPECT_EQ(SshKeyTypeName(SshKeys::Get().Blob("ecdsa384")), "ecdsa-sha2-nistp384");
}

TEST(SshHostKey, MalformedKeysAreRefused) {
  const QByteArray rsa = SshKeys::Get().Blob("rsa2048");
  // Refused blobs: an empty one, one too short to hold a length, one whose 4-byte length of 9 is
  // followed by only 3 bytes, and an RSA blob cut 10 bytes short.
  for (const QByteArray &bad : {QByteArray(), QByteArray("\0\0", 2), QByteArray("\0\0\0\x09ssh", 7),
                                rsa.left(rsa.size() - 10)}) {
    EXPECT_THROW(SshKeyBits(bad), EQuenbyError);
  }
  EXPECT_THROW(SshKeyTypeName(QByteArray("\0\0\0\0", 4)), EQuenbyError);
}

TEST(KnownHostsStore, EntryNamesFollowKnownHosts) {
  // On port 22 the entry name is the host in lower case. Any other port wraps the host in brackets
  // followed by the port, the form ssh-keygen -F is asked for below. An IPv6 address on port 22
  // stays bare.
  const struct {
    const char *host;
    int port;
    const char *name;
  } cases[] = {{"db.example.org", 22, "db.example.org"},
               {"DB.Example.ORG", 22, "db.example.org"},
               {"db.example.org", 2222, "[db.example.org]:2222"},
               {"127.0.0.1", 36017, "[127.0.0.1]:36017"},
               {"::1", 22, "::1"},
               {"::1", 2200, "[::1]:2200"}};
  for (const auto &c : cases)
    EXPECT_EQ(TKnownHostsStore::EntryName(c.host, c.port), c.name) << c.host << " " << c.port;
}

TEST(KnownHostsStore, AddedKeyIsKnownOnlyForItsHostAndPort) {
  testenv::TempDir dir;
  // The file sits under two folders that do not exist yet, so Add must make them.
  const QString file = dir.File("a/b/ssh_known_hosts");
  const TKnownHostsStore store(file);
  const QByteArray key = SshKeys::Get().Blob("ed25519");
  const QByteArray other = SshKeys::Get().Blob("ed25519-b");

  EXPECT_EQ(store.Check("127.0.0.1", 2222, key), THostKeyMatch::Unknown);
  // Add writes one line: the entry name, the type taken from the blob, and the base64 key, ended
  // by a newline.
  store.Add("127.0.0.1", 2222, key);

  EXPECT_EQ(testenv::ReadAll(file), "[127.0.0.1]:2222 ssh-ed25519 " + key.toBase64() + "\n");
  // Private to the user: no group or other bits on the file or the folders made for it.
  constexpr int GroupAndOther = 0x0077;
  EXPECT_EQ(int(QFileInfo(file).permissions()) & GroupAndOther, 0);
  EXPECT_EQ(int(QFileInfo(dir.File("a")).permissions()) & GroupAndOther, 0);
  EXPECT_EQ(int(QFileInfo(dir.File("a/b")).permissions()) & GroupAndOther, 0);
  EXPECT_EQ(store.Check("127.0.0.1", 2222, key), THostKeyMatch::Known);
  // The same host and port with another key gives Changed, while another port or another host
  // gives Unknown.
  EXPECT_EQ(store.Check("127.0.0.1", 2222, other), THostKeyMatch::Changed);
  EXPECT_EQ(store.Check("127.0.0.1", 22, key), THostKeyMatch::Unknown);
  EXPECT_EQ(store.Check("127.0.0.2", 2222, key), THostKeyMatch::Unknown);

  // OpenSSH finds the line under the same name.
  const QByteArray found = RunTool("ssh-keygen", {"-F", "[127.0.0.1]:2222", "-f", file});
  EXPECT_TRUE(found.contains(key.toBase64())) << found.constData();
}

TEST(KnownHostsStore, AddKeepsWhatTheFileHeld) {
  testenv::TempDir dir;
  const QString file = dir.File("known_hosts");
  // The file ends without a newline, so Add must supply one before its own line. The comment and
  // the revoked line stay as they were.
  const QByteArray before = "# kept comment\n@revoked * ssh-ed25519 " +
                            SshKeys::Get().Base64("ed25519-b") + "\nother.host ssh-rsa " +
                            SshKeys::Get().Base64("rsa2048"); // no final newline
  WriteText(file, before);
  TKnownHostsStore(file).Add("db.example.org", 22, SshKeys::Get().Blob("ed25519"));
  EXPECT_EQ(testenv::ReadAll(file),
            before + "\ndb.example.org ssh-ed25519 " + SshKeys::Get().Base64("ed25519") + "\n");
}

TEST(KnownHostsStore, ReadsWhatOpenSshWrites) {
  const QByteArray key = SshKeys::Get().Base64("ed25519");
  const QByteArray rsa = SshKeys::Get().Base64("rsa2048");
  // Each line is checked alone against the ed25519 key. Names match without case, in comma lists
  // and under * and ? patterns. A bare pattern matches only port 22, while a bracketed one carries
  // its port, and a negated name rules the line out. Another key under the name gives Changed,
  // even of another type. Comments, revoked lines, bad base64, a type word that does not fit its
  // key, a missing key and an unbracketed host:port all give Unknown.
  const struct {
    QByteArray line;
    const char *host;
    int port;
    THostKeyMatch expected;
  } cases[] = {
      {"db.example.org ssh-ed25519 " + key, "db.example.org", 22, THostKeyMatch::Known},
      {"DB.EXAMPLE.ORG ssh-ed25519 " + key, "db.example.org", 22, THostKeyMatch::Known},
      {"alias,db.example.org ssh-ed25519 " + key + " comment", "db.example.org", 22,
       THostKeyMatch::Known},
      {"\tdb.example.org   ssh-ed25519\t" + key, "db.example.org", 22, THostKeyMatch::Known},
      {"*.example.org ssh-ed25519 " + key, "db.example.org", 22, THostKeyMatch::Known},
      {"d?.example.org ssh-ed25519 " + key, "db.example.org", 22, THostKeyMatch::Known},
      {"*.example.org ssh-ed25519 " + key, "db.example.org", 2222, THostKeyMatch::Unknown},
      {"[*.example.org]:2222 ssh-ed25519 " + key, "db.example.org", 2222, THostKeyMatch::Known},
      {"!db.example.org,*.example.org ssh-ed25519 " + key, "db.example.org", 22,
       THostKeyMatch::Unknown},
      {"db.example.org ssh-rsa " + rsa, "db.example.org", 22, THostKeyMatch::Changed},
      {"db.example.org:2222 ssh-ed25519 " + key, "db.example.org", 2222, THostKeyMatch::Unknown},
      {"# db.example.org ssh-ed25519 " + key, "db.example.org", 22, THostKeyMatch::Unknown},
      {"@revoked db.example.org ssh-ed25519 " + key, "db.example.org", 22, THostKeyMatch::Unknown},
      {"db.example.org ssh-ed25519 !!notbase64!!", "db.example.org", 22, THostKeyMatch::Unknown},
      {"db.example.org ssh-rsa " + key, "db.example.org", 22, THostKeyMatch::Unknown},
      {"db.example.org ssh-ed25519", "db.example.org", 22, THostKeyMatch::Unknown},
  };
  testenv::TempDir dir;
  const QString file = dir.File("known_hosts");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line.constData());
    WriteText(file, c.line + "\n");
    EXPECT_EQ(TKnownHostsStore(file).Check(c.host, c.port, SshKeys::Get().Blob("ed25519")),
              c.expected);
  }
}

TEST(KnownHostsStore, ReadsNamesHashedBySshKeygen) {
  testenv::TempDir dir;
  const QString file = dir.File("known_hosts");
  WriteText(file, "[db.example.org]:2222 ssh-ed25519 " + SshKeys::Get().Base64("ed25519") +
                      "\nother.example.org ssh-ed25519 " + SshKeys::Get().Base64("ed25519-b") +
                      "\n");
  // ssh-keygen -H rewrites the names in |1| hashed form, so Check must match names it cannot read
  // plainly, still keeping ports 2222 and 22 apart.
  RunTool("ssh-keygen", {"-H", "-f", file});
  ASSERT_TRUE(testenv::ReadAll(file).startsWith("|1|"));
  const TKnownHostsStore store(file);
  const QByteArray key = SshKeys::Get().Blob("ed25519");
  EXPECT_EQ(store.Check("db.example.org", 2222, key), THostKeyMatch::Known);
  EXPECT_EQ(store.Check("other.example.org", 22, key), THostKeyMatch::Changed);
  EXPECT_EQ(store.Check("db.example.org", 22, key), THostKeyMatch::Unknown);
}

TEST(KnownHostsStore, KnownKeyTypesInFileOrderWithoutRepeats) {
  testenv::TempDir dir;
  const QString file = dir.File("known_hosts");
  WriteText(file, "[h]:2222 ssh-rsa " + SshKeys::Get().Base64("rsa2048") +
                      "\n[h]:2222 ssh-ed25519 " + SshKeys::Get().Base64("ed25519") +
                      "\n[h]:2222 ssh-rsa " + SshKeys::Get().Base64("rsa3072") +
                      "\nh ecdsa-sha2-nistp256 " + SshKeys::Get().Base64("ecdsa256") + "\n");
  // Types come once each, in the order first met for that name and port, so the second ssh-rsa
  // line adds nothing. The bare h line belongs to port 22 only, and a missing file gives an empty
  // list.
  EXPECT_EQ(TKnownHostsStore(file).KnownKeyTypes("h", 2222),
            QStringList({"ssh-rsa", "ssh-ed25519"}));
  EXPECT_EQ(TKnownHostsStore(file).KnownKeyTypes("h", 22), QStringList({"ecdsa-sha2-nistp256"}));
  EXPECT_TRUE(TKnownHostsStore(dir.File("missing")).KnownKeyTypes("h", 22).isEmpty());
}

TEST(KnownHostsStore, UnusableFilesFailClearly) {
  testenv::TempDir dir;
  const QByteArray key = SshKeys::Get().Blob("ed25519");
  // A folder where the file should be: cannot be read.
  QDir(dir.Path()).mkdir("known_hosts");
  try {
    // The message must name the path that could not be read.
    TKnownHostsStore(dir.File("known_hosts")).Check("h", 22, key);
    FAIL() << "no exception";
  } catch (const EQuenbyError &e) {
    EXPECT_TRUE(e.Message().contains(dir.File("known_hosts"))) << e.what();
  }
  // A file where a folder should be: cannot be written.
  WriteText(dir.File("plain"), "x");
  try {
    // Adding under a plain file used as a folder raises, with a message naming that file.
    TKnownHostsStore(dir.File("plain/known_hosts")).Add("h", 22, key);
    FAIL() << "no exception";
  } catch (const EQuenbyError &e) {
    EXPECT_TRUE(e.Message().contains("plain")) << e.what();
  }
}
