#pragma once
// The password file of PostgreSQL's clients (~/.pgpass, or the file
// PGPASSFILE names), read as libpq reads it. libpq looks a line up by the
// host and port it connects to; a logon through the SSH tunnel connects to
// 127.0.0.1 and the tunnel's local port, so no line for the real server
// would ever match. The logon looks such a line up itself, by the server
// and port the logon names.
//
// Format: one "host:port:database:username:password" per line; a field of
// "*" alone matches anything; "\:" and "\\" stand for ":" and "\"; empty
// lines and lines starting with "#" are skipped; the first matching line
// wins. A file that group or others may access is ignored, as libpq does.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

struct TPgPassKey {
  // The host names a line may carry, any of them matching; an empty one
  // stands for "localhost".
  QStringList Hosts;
  QString Port;     // empty: 5432
  QString Database; // empty: the user's name
  QString Username;
};

// The password of the first line of the text that matches, if any.
std::optional<QString> FindPgPassPassword(const QByteArray &text, const TPgPassKey &key);

// The file libpq would read: PGPASSFILE, else ~/.pgpass.
QString PgPassFileName();

// The password from the file for the key; nothing when the file is missing,
// not a regular file, open to group or others (a warning is logged, as
// libpq prints one) or holds no matching line.
std::optional<QString> ReadPgPassPassword(const QString &fileName, const TPgPassKey &key);
