/*
 * Takes the web host from an environment override or the built-in default, adding HTTPS when no
 * scheme is given.
 */
#include "app/WebHost.h"

namespace {

const char *const DefaultWebHost = "https://www.pgquenby.com";

} // namespace

QString GetWebHost() {
  QString host = qEnvironmentVariable("PGQUENBY_WEB_HOST").trimmed();
  if (host.isEmpty())
    host = QString::fromLatin1(DefaultWebHost);
  if (!host.contains(QLatin1String("://")))
    host.prepend(QStringLiteral("https://"));
  // Trailing slashes are cut, so a path beginning with "/" joins without a doubled slash.
  while (host.endsWith(u'/'))
    host.chop(1);
  return host;
}

QUrl WebHostUrl(const QString &path) {
  return QUrl(GetWebHost() + path);
}

QString GetSupportEmail() {
  return QStringLiteral("support@pgquenby.com");
}
