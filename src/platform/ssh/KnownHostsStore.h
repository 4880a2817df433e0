#pragma once
// Accepted SSH host keys, kept in one file of the known_hosts format that the
// caller names. A server on a port other than 22 is kept under "[host]:port",
// as OpenSSH does, so the file reads the same to ssh-keygen and to people.
// Reading understands comma-separated names, "*" and "?" patterns, negated
// "!" patterns and hashed "|1|" names; lines with markers ("@revoked",
// "@cert-authority") and malformed lines are left alone.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

enum class THostKeyMatch {
  Known,   // the stored key for the server is this key
  Unknown, // nothing is stored for the server
  Changed  // keys are stored for the server, and this is none of them
};

class TKnownHostsStore {
public:
  explicit TKnownHostsStore(QString fileName);

  const QString &FileName() const { return FFileName; }

  // "host" for port 22, "[host]:port" otherwise; the host in lower case.
  static QString EntryName(const QString &host, int port);

  // The file is read afresh on every call, so keys stored by another run count.
  // Throws EQuenbyError when the file exists but cannot be read.
  THostKeyMatch Check(const QString &host, int port, const QByteArray &keyBlob) const;
  // Key types stored for the server, in file order, without repeats.
  QStringList KnownKeyTypes(const QString &host, int port) const;

  // Appends the key for the server; creates missing folders (mode 0700) and
  // the file (mode 0600). The file is replaced in one step, so a failed write
  // leaves the old one. Throws EQuenbyError on failure.
  void Add(const QString &host, int port, const QByteArray &keyBlob) const;

private:
  struct TEntry {
    QString KeyType;
    QByteArray KeyBlob;
  };
  QList<TEntry> EntriesFor(const QString &entryName) const;
  QByteArray ReadFile() const;

  QString FFileName;
};
