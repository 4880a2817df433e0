/*
 * Parses SSH wire-format public key blobs just far enough to report the key type and size, and
 * hashes the whole blob into an MD5 fingerprint. TWireReader walks through the blob's
 * length-prefixed strings. KeyKinds maps each type name to a function that reads the fields after
 * the type and turns them into a bit count.
 */
#include "platform/ssh/SshHostKey.h"

#include "platform/core/Exception.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace {

// Reads the length-prefixed strings a public key blob is made of.
class TWireReader {
public:
  explicit TWireReader(const QByteArray &data) : FData(data) {}

  // Each string is a 4-byte big-endian length followed by that many bytes. A length that runs past
  // the end throws instead of returning fewer bytes. Example: 00 00 00 07 followed by "ssh-rsa"
  // yields those 7 bytes.
  QByteArray String() {
    if (FData.size() - FPos < 4)
      Malformed();
    const quint32 length = qFromBigEndian<quint32>(FData.constData() + FPos);
    FPos += 4;
    if (length > quint32(FData.size() - FPos))
      Malformed();
    const QByteArray result = FData.mid(FPos, qsizetype(length));
    FPos += qsizetype(length);
    return result;
  }

private:
  [[noreturn]] static void Malformed() { throw EQuenbyError("The SSH host key is malformed."); }

  // Only a reference is kept, so the reader must not outlive the blob it was given.
  const QByteArray &FData;
  qsizetype FPos = 0;
};

// Leading zero bytes, such as the sign padding of an mpint, are skipped. The bits of the top
// nonzero byte are then counted. Example: 257 bytes beginning 00 C5 gives (257-1-1)*8 = 2040, plus
// 8 for C5, which is 2048.
int MpintBits(const QByteArray &value) {
  qsizetype first = 0;
  while (first < value.size() && value[first] == 0)
    ++first;
  if (first == value.size())
    return 0;
  int bits = int(value.size() - first - 1) * 8;
  for (auto top = static_cast<unsigned char>(value[first]); top != 0; top >>= 1)
    ++bits;
  return bits;
}

// A curve name not in the table gives 0.
int CurveBits(const QByteArray &curve) {
  static const struct {
    const char *name;
    int bits;
  } curves[] = {{"nistp256", 256}, {"nistp384", 384}, {"nistp521", 521}};
  for (const auto &c : curves)
    if (curve == c.name)
      return c.bits;
  return 0;
}

// The reader stands just after the key type string.
using TBitsReader = int (*)(TWireReader &);

struct TKeyKind {
  const char *type;
  TBitsReader bits;
};

const TKeyKind KeyKinds[] = {
    {"ssh-rsa",
     [](TWireReader &r) {
       r.String(); // public exponent
       return MpintBits(r.String());
     }},
    {"ssh-dss", [](TWireReader &r) { return MpintBits(r.String()); }},
    {"ssh-ed25519", [](TWireReader &) { return 256; }},
    {"sk-ssh-ed25519@openssh.com", [](TWireReader &) { return 256; }},
    {"ecdsa-sha2-nistp256", [](TWireReader &r) { return CurveBits(r.String()); }},
    {"ecdsa-sha2-nistp384", [](TWireReader &r) { return CurveBits(r.String()); }},
    {"ecdsa-sha2-nistp521", [](TWireReader &r) { return CurveBits(r.String()); }},
    {"sk-ecdsa-sha2-nistp256@openssh.com", [](TWireReader &r) { return CurveBits(r.String()); }},
};

} // namespace

QString SshKeyTypeName(const QByteArray &keyBlob) {
  TWireReader reader(keyBlob);
  const QByteArray type = reader.String();
  if (type.isEmpty())
    throw EQuenbyError("The SSH host key is malformed.");
  return QString::fromLatin1(type);
}

// A type not in KeyKinds gives 0 instead of throwing, but a blob too short to hold a type string
// still throws.
int SshKeyBits(const QByteArray &keyBlob) {
  TWireReader reader(keyBlob);
  const QByteArray type = reader.String();
  for (const auto &kind : KeyKinds)
    if (type == kind.type)
      return kind.bits(reader);
  return 0;
}

QString SshMd5Fingerprint(const QByteArray &keyBlob) {
  const QByteArray digest = QCryptographicHash::hash(keyBlob, QCryptographicHash::Md5);
  // The digest bytes are written as lower-case hex pairs joined by ":", like "1a:2b:…".
  return QString::fromLatin1(digest.toHex(':'));
}
