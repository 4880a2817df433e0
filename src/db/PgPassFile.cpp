#include "db/PgPassFile.h"

#include "app/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {

const QByteArray DefaultPort = "5432";
const QByteArray DefaultHost = "localhost";

// The rest of the line after its field when the field matches the value
// (a field of "*" alone matches any); nothing otherwise. As in libpq, an
// unescaped ":" ends the field only once the whole value has matched, so a
// host such as "::1" may stand unescaped.
std::optional<QByteArray> AfterMatchingField(const QByteArray &line, const QByteArray &value) {
  if (line.startsWith("*:"))
    return line.mid(2);
  qsizetype matched = 0;
  for (qsizetype at = 0; at < line.size(); ++at) {
    const bool escaped = line[at] == '\\' && at + 1 < line.size();
    if (escaped)
      ++at;
    if (!escaped && line[at] == ':' && matched == value.size())
      return line.mid(at + 1);
    if (matched == value.size() || line[at] != value[matched])
      return std::nullopt;
    ++matched;
  }
  // A line that ends inside its key fields has no password.
  return std::nullopt;
}

// The password field: up to an unescaped ":" or the end, escapes removed.
QByteArray PasswordField(const QByteArray &rest) {
  QByteArray password;
  for (qsizetype at = 0; at < rest.size() && rest[at] != ':'; ++at) {
    if (rest[at] == '\\' && at + 1 < rest.size())
      ++at;
    password += rest[at];
  }
  return password;
}

bool LineMatches(QByteArray &rest, const QList<QByteArray> &fields) {
  for (const QByteArray &field : fields) {
    const std::optional<QByteArray> after = AfterMatchingField(rest, field);
    if (!after)
      return false;
    rest = *after;
  }
  return true;
}

QByteArray HostOf(const QString &host) {
  // libpq's own default, also for a socket folder.
  if (host.isEmpty() || host.startsWith(QLatin1Char('/')))
    return DefaultHost;
  return host.toUtf8();
}

} // namespace

std::optional<QString> FindPgPassPassword(const QByteArray &text, const TPgPassKey &key) {
  const QByteArray port = key.Port.isEmpty() ? DefaultPort : key.Port.toUtf8();
  const QByteArray user = key.Username.toUtf8();
  const QByteArray database = key.Database.isEmpty() ? user : key.Database.toUtf8();
  for (QByteArray line : text.split('\n')) {
    while (line.endsWith('\r'))
      line.chop(1);
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    for (const QString &host : key.Hosts) {
      QByteArray rest = line;
      if (LineMatches(rest, {HostOf(host), port, database, user}))
        return QString::fromUtf8(PasswordField(rest));
    }
  }
  return std::nullopt;
}

QString PgPassFileName() {
  const QString named = qEnvironmentVariable("PGPASSFILE");
  return named.isEmpty() ? QDir::homePath() + QStringLiteral("/.pgpass") : named;
}

std::optional<QString> ReadPgPassPassword(const QString &fileName, const TPgPassKey &key) {
  const QFileInfo info(fileName);
  if (!info.isFile())
    return std::nullopt;
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (info.permissions() & others) {
    TLog::Global().Log(TLogLevel::Warn,
                       QStringLiteral("The password file %1 is ignored: group or others may "
                                      "access it; its mode should be u=rw (0600) or less.")
                           .arg(fileName));
    return std::nullopt;
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  return FindPgPassPassword(file.readAll(), key);
}
