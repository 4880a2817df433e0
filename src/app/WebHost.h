#pragma once
// The one web host of the program's pages (help, home page, update news), of
// the update check and of the exception report: a built-in default, which the
// environment variable PGQUENBY_WEB_HOST (scheme, host and port, for example
// http://127.0.0.1:8080) overrides so that tests can point it at a loopback
// server.

#include <QString>
#include <QUrl>

// The host with its scheme and without a trailing "/".
QString WebHost();
// The host followed by path ("/blob/export.html").
QUrl WebUrl(const QString &path);
