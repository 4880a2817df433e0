#pragma once
// Blocking HTTP requests for the windowed program's web services. Each call
// waits in a local event loop (the windows stay painted) until the answer or
// its time limit; it returns the answer's body when the status is 2xx and
// raises EQuenbyError otherwise: no connection, a time-out, or any other
// status ("The server answered 500 Internal Server Error.").

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

using THttpFields = QList<QPair<QString, QString>>;

class THttpClient {
public:
  explicit THttpClient(int timeoutMs) : FTimeoutMs(timeoutMs) {}

  QByteArray Get(const QUrl &url);
  // The fields URL-encoded (application/x-www-form-urlencoded), in order.
  QByteArray FormPost(const QUrl &url, const THttpFields &fields);
  // The fields and one file as multipart/form-data; the file part is named
  // fileField and carries the file's name and bytes.
  QByteArray FileFormPost(const QUrl &url, const THttpFields &fields, const QString &fileField,
                          const QString &fileName);

private:
  int FTimeoutMs;
};
