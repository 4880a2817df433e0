#include "app/WebHost.h"

namespace {

const char DefaultWebHost[] = "https://www.pgquenby.com";

} // namespace

QString WebHost() {
  QString host = qEnvironmentVariable("PGQUENBY_WEB_HOST").trimmed();
  if (host.isEmpty())
    host = QString::fromLatin1(DefaultWebHost);
  while (host.endsWith(QLatin1Char('/')))
    host.chop(1);
  return host;
}

QUrl WebUrl(const QString &path) {
  return QUrl(WebHost() + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
}
