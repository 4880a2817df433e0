/*
 * Reads and appends OpenSSH known_hosts entries. Each lookup reads the whole file again, parses
 * every line and keeps those whose names match the entry name built by EntryName. Check compares
 * the stored key blobs with the server's, and KnownKeyTypes lists their types. Add writes a new
 * line with a plain name through QSaveFile, creating any missing folders for the owner only.
 */
#include "platform/ssh/KnownHostsStore.h"

#include "platform/core/Exception.h"
#include "platform/ssh/SshHostKey.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSaveFile>

namespace {

// known_hosts patterns know only "*" and "?"; host names compare without case.
bool GlobMatch(QStringView pattern, QStringView text) {
  // Backtracking match: starP keeps the last '*' and starT where it began, so on a mismatch the
  // star takes one more character. "a*c" against "abbc" tries 'c' against each 'b', then matches
  // the final 'c'.
  qsizetype p = 0, t = 0, starP = -1, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starT = t;
    } else if (p < pattern.size() &&
               (pattern[p] == u'?' || pattern[p].toLower() == text[t].toLower())) {
      ++p;
      ++t;
    } else if (starP >= 0) {
      p = starP + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*')
    ++p;
  return p == pattern.size();
}

// "|1|" base64 salt "|" base64 HMAC-SHA1 of the name keyed with the salt.
bool HashedNameMatches(const QString &hashed, const QString &entryName) {
  // "|1|salt|hash" splits into four parts, the first of them empty.
  const QStringList parts = hashed.split(u'|');
  if (parts.size() != 4 || parts[1] != u"1")
    return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
  const QByteArray hash = QByteArray::fromBase64(parts[3].toLatin1());
  // An empty hash is refused, so a hash field that decodes to nothing never matches.
  return !hash.isEmpty() && QMessageAuthenticationCode::hash(entryName.toUtf8(), salt,
                                                             QCryptographicHash::Sha1) == hash;
}

bool NamesMatch(const QString &names, const QString &entryName) {
  if (names.startsWith(u"|1|"))
    return HashedNameMatches(names, entryName);
  // A matching negated pattern rejects the name wherever it stands; otherwise at least one plain
  // pattern must match. "*.lan,!gw.lan" accepts "db.lan" but not "gw.lan".
  bool matched = false;
  for (const QString &pattern : names.split(u',', Qt::SkipEmptyParts)) {
    const bool negated = pattern.startsWith(u'!');
    if (!GlobMatch(negated ? QStringView(pattern).mid(1) : QStringView(pattern), entryName))
      continue;
    if (negated)
      return false;
    matched = true;
  }
  return matched;
}

struct TParsedLine {
  QString Names;
  QString KeyType;
  QByteArray KeyBlob;
};

// False for blank, comment, marker and malformed lines.
bool ParseLine(const QByteArray &rawLine, TParsedLine &out) {
  // simplified() collapses runs of blanks and tabs and drops a trailing CR, so a split on single
  // spaces finds the fields. Fields after the third, such as a comment, are ignored.
  const QByteArray line = rawLine.simplified();
  if (line.isEmpty() || line.startsWith('#') || line.startsWith('@'))
    return false;
  const QList<QByteArray> fields = line.split(' ');
  if (fields.size() < 3)
    return false;
  const auto decoded =
      QByteArray::fromBase64Encoding(fields[2], QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty())
    return false;
  try {
    // The stated type must agree with the type read from the blob itself. A blob that
    // SshKeyTypeName cannot read throws, and the line counts as malformed.
    if (SshKeyTypeName(decoded.decoded) != QString::fromLatin1(fields[1]))
      return false;
  } catch (const EQuenbyError &) {
    return false;
  }
  out = {QString::fromUtf8(fields[0]), QString::fromLatin1(fields[1]), decoded.decoded};
  return true;
}

// Creates the missing folders of the path, each private to the user.
void CreateFolders(const QString &folder) {
  const QFileInfo info(folder);
  if (info.exists())
    return;
  // The recursion creates parents first. Only folders created here get mode 0700; existing ones
  // keep theirs.
  CreateFolders(info.absolutePath());
  if (!QDir().mkdir(folder))
    throw EQuenbyError(QStringLiteral("Cannot create the folder %1.").arg(folder));
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

TKnownHostsStore::TKnownHostsStore(QString fileName) : FFileName(std::move(fileName)) {}

QString TKnownHostsStore::EntryName(const QString &host, int port) {
  const QString name = host.toLower();
  // The name is lowercased. Port 22 gives the bare name and any other port the bracketed form, so
  // "Host" with 2222 gives "[host]:2222".
  return port == 22 ? name : QStringLiteral("[%1]:%2").arg(name).arg(port);
}

QByteArray TKnownHostsStore::ReadFile() const {
  QFile file(FFileName);
  // A missing file reads as empty, so every host then checks as Unknown.
  if (!file.exists())
    return {};
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(QStringLiteral("Cannot read the SSH host key file %1: %2")
                           .arg(FFileName, file.errorString()));
  return file.readAll();
}

QList<TKnownHostsStore::TEntry> TKnownHostsStore::EntriesFor(const QString &entryName) const {
  QList<TEntry> entries;
  const QByteArray content = ReadFile();
  for (const QByteArray &rawLine : content.split('\n')) {
    TParsedLine line;
    if (ParseLine(rawLine, line) && NamesMatch(line.Names, entryName))
      entries.append({line.KeyType, line.KeyBlob});
  }
  return entries;
}

THostKeyMatch TKnownHostsStore::Check(const QString &host, int port,
                                      const QByteArray &keyBlob) const {
  const QList<TEntry> entries = EntriesFor(EntryName(host, port));
  if (entries.isEmpty())
    return THostKeyMatch::Unknown;
  for (const TEntry &entry : entries)
    if (entry.KeyBlob == keyBlob)
      return THostKeyMatch::Known;
  return THostKeyMatch::Changed;
}

QStringList TKnownHostsStore::KnownKeyTypes(const QString &host, int port) const {
  QStringList types;
  for (const TEntry &entry : EntriesFor(EntryName(host, port)))
    if (!types.contains(entry.KeyType))
      types.append(entry.KeyType);
  return types;
}

void TKnownHostsStore::Add(const QString &host, int port, const QByteArray &keyBlob) const {
  QByteArray content = ReadFile();
  // A last line without a line break is ended first, so the new entry starts on a line of its own.
  if (!content.isEmpty() && !content.endsWith('\n'))
    content.append('\n');
  content.append(EntryName(host, port).toUtf8() + ' ' + SshKeyTypeName(keyBlob).toLatin1() + ' ' +
                 keyBlob.toBase64() + '\n');

  const QFileInfo info(FFileName);
  CreateFolders(info.absolutePath());
  // This is taken before the save creates the file. Only a new file is set to 0600; an existing
  // one keeps its mode.
  const bool isNew = !info.exists();
  QSaveFile file(FFileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
    throw EQuenbyError(QStringLiteral("Cannot save the SSH host key to %1: %2")
                           .arg(FFileName, file.errorString()));
  if (isNew)
    QFile::setPermissions(FFileName, QFile::ReadOwner | QFile::WriteOwner);
}
