#pragma once
// Blocking HTTP requests for the windowed program's web services. Each call
// waits in a local event loop (the windows stay painted) until the answer or
// its time limit; it returns the answer's body when the status is 2xx and
// raises EQuenbyError otherwise: no connection, a time-out, any other status
// ("The server answered 500 Internal Server Error."), or an answer longer
// than the caller takes. The answer is read as it arrives and the request
// ends the moment its head or body passes its limit, so a server that
// answers without end costs neither memory nor time.
//
// One HTTP/1.1 exchange per call on a connection of its own (TLS for
// "https"), closed after the answer; redirections are not followed. Qt's
// network access manager is not used: it takes a header line of any length
// into memory before anyone can look at it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

using THttpFields = QList<QPair<QString, QString>>;

class THttpClient {
public:
  // maxAnswerBytes: the longest answer body taken.
  THttpClient(int timeoutMs, qint64 maxAnswerBytes)
      : FTimeoutMs(timeoutMs), FMaxAnswerBytes(maxAnswerBytes) {}

  // Sent as the "User-Agent" header of every request.
  void SetUserAgent(const QByteArray &userAgent) { FUserAgent = userAgent; }
  // When set, a request counts as answered once a 2xx status line has come,
  // whatever follows: the body is what arrived of it within the limits and
  // the time, and a rest past the limits, broken off or no HTTP no longer
  // fails it (reading still stops at the limits).
  void SetSuccessStatusSuffices(bool on) { FSuccessStatusSuffices = on; }

  QByteArray Get(const QUrl &url);
  // The fields URL-encoded (application/x-www-form-urlencoded), in order.
  QByteArray FormPost(const QUrl &url, const THttpFields &fields);
  // The fields and one file as multipart/form-data; the file part is named
  // fileField and carries the file's name and bytes.
  QByteArray FileFormPost(const QUrl &url, const THttpFields &fields, const QString &fileField,
                          const QString &fileName);

  // The longest status line and headers taken.
  static constexpr qsizetype MaxHeadBytes = 16 * 1024;

private:
  QByteArray Exchange(const QByteArray &method, const QUrl &url, const QByteArray &contentType,
                      const QByteArray &body) const;

  int FTimeoutMs;
  qint64 FMaxAnswerBytes;
  QByteArray FUserAgent = "Mozilla/5.0";
  bool FSuccessStatusSuffices = false;
};
