#pragma once
// The one web host of the program's pages and services (exception report,
// update check, help pages): a built-in HTTPS address, replaced by the
// environment variable PGQUENBY_WEB_HOST ("http://127.0.0.1:8080"; a value
// without a scheme means HTTPS), which tests point at a loopback server.

#include <QString>
#include <QUrl>

// Scheme, host and, when given, port; no trailing "/".
QString GetWebHost();
// The address of a path on the web host; path starts with "/".
QUrl WebHostUrl(const QString &path);
// The support address shown in messages and mail links.
QString GetSupportEmail();
