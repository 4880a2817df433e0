#pragma once
// What the SSH client tells its caller about a server's host key before it
// authenticates, and the interface through which the caller decides on it.

#include <QByteArray>
#include <QString>

enum class TSshHostKeyState {
  Unknown, // no key is stored for the server: the caller is asked
  Changed  // another key is stored for the server: refused without a question
};

struct TSshHostKeyInfo {
  QString Host;
  int Port = 0;
  QString KeyType;        // as in known_hosts: "ssh-ed25519", "ssh-rsa", "ecdsa-sha2-nistp256"...
  int Bits = 0;           // RSA modulus bits, 256 for ed25519, the curve size for ECDSA
  QString Md5Fingerprint; // lower-case hexadecimal byte pairs separated by ":"
  TSshHostKeyState State = TSshHostKeyState::Unknown;
};

// Implemented by whoever can answer for the user (a dialog, or a command-line
// run that refuses). Called on the thread that connects.
class ISshHostKeyVerifier {
public:
  virtual ~ISshHostKeyVerifier() = default;
  // A key the store does not hold: true accepts it, and it is then stored.
  virtual bool ConfirmHostKey(const TSshHostKeyInfo &key) = 0;
  // A key that differs from the stored one; the connection is refused whatever
  // happens here. Only for telling the user.
  virtual void HostKeyRefused(const TSshHostKeyInfo &key) { (void)key; }
};

// Facts read from a public key in SSH wire format (the known_hosts base64,
// decoded). Throw EQuenbyError on a malformed key.
QString SshKeyTypeName(const QByteArray &keyBlob);
int SshKeyBits(const QByteArray &keyBlob);
QString SshMd5Fingerprint(const QByteArray &keyBlob);
