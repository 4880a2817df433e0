#include "app/HttpClient.h"

#include "platform/core/Exception.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace {

const QByteArray CrLf = QByteArrayLiteral("\r\n");
// What the connection holds at most before the answer's reader takes it.
const qint64 SocketBufferBytes = 64 * 1024;
// A chunk's size line: a few hexadecimal digits and perhaps an extension.
const qsizetype MaxChunkLineBytes = 1024;

// The answer to one request, taken in the pieces the connection delivers and
// refused the moment it breaks a limit, so that nothing past the limits is
// ever kept.
class TAnswerReader {
public:
  TAnswerReader(QString host, qint64 maxBodyBytes)
      : FHost(std::move(host)), FMaxBodyBytes(maxBodyBytes) {}

  // Takes the next bytes; true once the answer is complete. Raises
  // EQuenbyError for an answer past its limits or not one of HTTP.
  bool Take(const QByteArray &bytes);
  // The server closed the connection: true when that completes the answer.
  bool TakeEnd();
  bool Started() const { return FStarted; }
  // A final status line of 2xx has come (an interim one does not count).
  bool Succeeded() const { return FStatusLineTaken && Status >= 200 && Status <= 299; }

  int Status = 0;
  QString Reason;
  QByteArray Body;

private:
  enum class TPhase { Head, Length, UntilEnd, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

  bool Step();
  void TakeStatusLine(const QByteArray &line);
  void TakeHead(const QByteArray &head);
  // Raises when more bytes than the room left under the body's limit are
  // announced; compares with the room, so that no size can wrap a sum.
  void CheckRoom(qint64 size) const;
  [[noreturn]] void Refuse(const QString &what) const;
  QString TooLong() const { return QStringLiteral("is longer than %1 bytes").arg(FMaxBodyBytes); }

  QString FHost;
  qint64 FMaxBodyBytes;
  TPhase FPhase = TPhase::Head;
  QByteArray FPending;
  qint64 FLength = 0;
  bool FStarted = false;
  bool FStatusLineTaken = false;
};

bool TAnswerReader::Take(const QByteArray &bytes) {
  FStarted = FStarted || !bytes.isEmpty();
  FPending += bytes;
  while (FPhase != TPhase::Done && Step()) {
  }
  return FPhase == TPhase::Done;
}

bool TAnswerReader::TakeEnd() {
  if (FPhase == TPhase::UntilEnd)
    FPhase = TPhase::Done;
  return FPhase == TPhase::Done;
}

// Takes what the pending bytes allow in the current phase; false when more
// bytes are needed.
bool TAnswerReader::Step() {
  switch (FPhase) {
  case TPhase::Head: {
    // The status is known from its own line, before the rest of the head.
    const qsizetype lineEnd = FPending.indexOf(CrLf);
    if (!FStatusLineTaken && lineEnd >= 0 && lineEnd < THttpClient::MaxHeadBytes) {
      TakeStatusLine(FPending.left(lineEnd));
      FStatusLineTaken = true;
    }
    const qsizetype end = FPending.indexOf("\r\n\r\n");
    if (end < 0 ? FPending.size() > THttpClient::MaxHeadBytes : end + 4 > THttpClient::MaxHeadBytes)
      Refuse(QStringLiteral("has a head longer than %1 bytes").arg(THttpClient::MaxHeadBytes));
    if (end < 0)
      return false;
    const QByteArray head = FPending.left(end);
    FPending.remove(0, end + 4);
    TakeHead(head);
    return true;
  }
  case TPhase::Length: {
    const qsizetype take = std::min<qint64>(FLength - Body.size(), FPending.size());
    Body += FPending.left(take);
    FPending.remove(0, take);
    if (Body.size() < FLength)
      return false;
    FPhase = TPhase::Done;
    return true;
  }
  case TPhase::UntilEnd: {
    // What fits is kept, for a caller that takes an answer cut at its limit.
    const qint64 room = FMaxBodyBytes - Body.size();
    Body += FPending.left(room);
    if (FPending.size() > room)
      Refuse(TooLong());
    FPending.clear();
    return false;
  }
  case TPhase::ChunkSize: {
    const qsizetype end = FPending.indexOf(CrLf);
    if (end < 0 ? FPending.size() > MaxChunkLineBytes : end > MaxChunkLineBytes)
      Refuse(QStringLiteral("is no HTTP answer"));
    if (end < 0)
      return false;
    const QByteArray line = FPending.left(end);
    FPending.remove(0, end + 2);
    bool ok = false;
    FLength = line.split(';').first().trimmed().toLongLong(&ok, 16);
    if (!ok || FLength < 0)
      Refuse(QStringLiteral("is no HTTP answer"));
    CheckRoom(FLength);
    FPhase = FLength == 0 ? TPhase::Trailer : TPhase::ChunkData;
    return true;
  }
  case TPhase::ChunkData: {
    const qsizetype take = std::min<qint64>(FLength, FPending.size());
    Body += FPending.left(take);
    FPending.remove(0, take);
    FLength -= take;
    if (FLength > 0)
      return false;
    FPhase = TPhase::ChunkEnd;
    return true;
  }
  case TPhase::ChunkEnd:
    if (FPending.size() < 2)
      return false;
    if (!FPending.startsWith(CrLf))
      Refuse(QStringLiteral("is no HTTP answer"));
    FPending.remove(0, 2);
    FPhase = TPhase::ChunkSize;
    return true;
  case TPhase::Trailer: {
    // No trailer fields end at once; fields end with an empty line.
    const qsizetype end = FPending.startsWith(CrLf) ? 0 : FPending.indexOf("\r\n\r\n");
    if (end < 0 && FPending.size() > THttpClient::MaxHeadBytes)
      Refuse(QStringLiteral("has a head longer than %1 bytes").arg(THttpClient::MaxHeadBytes));
    if (end < 0)
      return false;
    FPhase = TPhase::Done;
    return true;
  }
  case TPhase::Done:
    break;
  }
  return false;
}

void TAnswerReader::TakeStatusLine(const QByteArray &line) {
  const QList<QByteArray> status = line.trimmed().split(' ');
  bool ok = false;
  Status = status.value(1).toInt(&ok);
  if (!status.first().startsWith("HTTP/1.") || !ok || Status < 100 || Status > 999)
    Refuse(QStringLiteral("is no HTTP answer"));
  Reason = QString::fromLatin1(status.mid(2).join(' '));
}

// The fields that say how long the body is; the status line is taken.
void TAnswerReader::TakeHead(const QByteArray &head) {
  // An interim answer ("100 Continue") is followed by the real one.
  if (Status < 200) {
    FStatusLineTaken = false;
    return;
  }
  const QList<QByteArray> lines = head.split('\n');
  bool ok = false;
  bool chunked = false;
  qint64 length = -1;
  for (const QByteArray &line : lines.mid(1)) {
    const qsizetype colon = line.indexOf(':');
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "transfer-encoding") {
      chunked = value.toLower().contains("chunked");
    } else if (name == "content-length") {
      length = value.toLongLong(&ok);
      if (!ok || length < 0)
        Refuse(QStringLiteral("is no HTTP answer"));
    }
  }
  // Only the status of a failure counts; its body is not read.
  if (Status > 299 || Status == 204) {
    FPhase = TPhase::Done;
  } else if (chunked) {
    FPhase = TPhase::ChunkSize;
  } else if (length >= 0) {
    CheckRoom(length);
    FLength = length;
    FPhase = TPhase::Length;
  } else {
    FPhase = TPhase::UntilEnd;
  }
}

void TAnswerReader::CheckRoom(qint64 size) const {
  if (size > FMaxBodyBytes - Body.size())
    Refuse(TooLong());
}

void TAnswerReader::Refuse(const QString &what) const {
  throw EQuenbyError(QStringLiteral("The answer from %1 %2.").arg(FHost, what));
}

// The whole request; the connection ends with the answer.
QByteArray RequestBytes(const QByteArray &method, const QUrl &url, const QByteArray &userAgent,
                        const QByteArray &contentType, const QByteArray &body) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty())
    target = "/";
  if (url.hasQuery())
    target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':'))
    host = '[' + host + ']';
  if (url.port() != -1)
    host += ':' + QByteArray::number(url.port());
  QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: " + host +
                       "\r\nUser-Agent: " + userAgent +
                       "\r\nAccept: */*\r\nAccept-Encoding: identity\r\nConnection: close\r\n";
  if (!contentType.isNull())
    request += "Content-Type: " + contentType +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + CrLf;
  return request + CrLf + body;
}

QByteArray FormPart(const QByteArray &boundary, const QByteArray &disposition,
                    const QByteArray &fields, const QByteArray &body) {
  return "--" + boundary + CrLf + "Content-Disposition: form-data; " + disposition + CrLf + fields +
         CrLf + body + CrLf;
}

} // namespace

QByteArray THttpClient::Exchange(const QByteArray &method, const QUrl &url,
                                 const QByteArray &contentType, const QByteArray &body) const {
  const QString host = url.host();
  const bool tls = url.scheme() == QLatin1String("https");
  if (!tls && url.scheme() != QLatin1String("http"))
    throw EQuenbyError(
        QStringLiteral("Cannot reach %1: it is no web address.").arg(url.toString()));
  const QByteArray request = RequestBytes(method, url, FUserAgent, contentType, body);

  std::unique_ptr<QTcpSocket> socket =
      tls ? std::make_unique<QSslSocket>() : std::make_unique<QTcpSocket>();
  socket->setReadBufferSize(SocketBufferBytes);
  TAnswerReader answer(host, FMaxAnswerBytes);
  QEventLoop loop;
  QString failure;
  bool done = false;
  auto fail = [&](const QString &message) {
    if (!done && failure.isEmpty())
      failure = message;
    loop.quit();
  };
  auto receive = [&] {
    try {
      while (!done && socket->bytesAvailable() > 0)
        done = answer.Take(socket->read(SocketBufferBytes));
    } catch (const EQuenbyError &error) {
      fail(error.Message());
    }
    if (done)
      loop.quit();
  };
  QObject::connect(socket.get(), &QTcpSocket::readyRead, &loop, receive);
  QObject::connect(socket.get(), &QTcpSocket::disconnected, &loop, [&] {
    receive();
    done = done || (failure.isEmpty() && answer.TakeEnd());
    fail(QStringLiteral("The answer from %1 ended early.").arg(host));
  });
  QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &loop,
                   [&](QAbstractSocket::SocketError error) {
                     // The end of the connection is the disconnection's to judge.
                     if (error == QAbstractSocket::RemoteHostClosedError)
                       return;
                     fail((answer.Started() ? QStringLiteral("The answer from %1 broke off: %2")
                                            : QStringLiteral("Cannot reach %1: %2"))
                              .arg(host, socket->errorString()));
                   });
  const quint16 port = url.port(tls ? 443 : 80);
  if (tls) {
    auto *secure = static_cast<QSslSocket *>(socket.get());
    QObject::connect(secure, &QSslSocket::encrypted, &loop, [&] { socket->write(request); });
    secure->connectToHostEncrypted(url.host(QUrl::FullyEncoded), port);
  } else {
    QObject::connect(socket.get(), &QTcpSocket::connected, &loop, [&] { socket->write(request); });
    socket->connectToHost(url.host(QUrl::FullyEncoded), port);
  }
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(FTimeoutMs);
  // A connection can fail before the loop runs, and a quit then is lost.
  if (!done && failure.isEmpty())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  socket->disconnect(&loop);
  socket->abort();
  if (!done && FSuccessStatusSuffices && answer.Succeeded())
    done = true;

  if (!done && !failure.isEmpty())
    throw EQuenbyError(failure);
  if (!done)
    throw EQuenbyError(
        QStringLiteral("No answer from %1 within %2 seconds.").arg(host).arg(FTimeoutMs / 1000.0));
  if (answer.Status > 299)
    throw EQuenbyError(
        QStringLiteral("The server answered %1%2.")
            .arg(answer.Status)
            .arg(answer.Reason.isEmpty() ? QString() : QStringLiteral(" ") + answer.Reason));
  return answer.Body;
}

QByteArray THttpClient::Get(const QUrl &url) {
  return Exchange("GET", url, QByteArray(), QByteArray());
}

QByteArray THttpClient::FormPost(const QUrl &url, const THttpFields &fields) {
  QByteArray body;
  for (const auto &field : fields) {
    if (!body.isEmpty())
      body += '&';
    body += QUrl::toPercentEncoding(field.first) + '=' + QUrl::toPercentEncoding(field.second);
  }
  return Exchange("POST", url, "application/x-www-form-urlencoded", body);
}

QByteArray THttpClient::FileFormPost(const QUrl &url, const THttpFields &fields,
                                     const QString &fileField, const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(
        QStringLiteral("Cannot read the file %1: %2").arg(fileName, file.errorString()));
  const QByteArray boundary = "pgquenby-" +
                              QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                              QByteArray::number(QRandomGenerator::global()->generate64(), 36);
  QByteArray body;
  for (const auto &field : fields)
    body += FormPart(boundary, "name=\"" + field.first.toUtf8() + '"', QByteArray(),
                     field.second.toUtf8());
  body +=
      FormPart(boundary,
               "name=\"" + fileField.toUtf8() + "\"; filename=\"" +
                   QFileInfo(fileName).fileName().toUtf8() + '"',
               "Content-Type: " + QMimeDatabase().mimeTypeForFile(fileName).name().toUtf8() + CrLf,
               file.readAll());
  body += "--" + boundary + "--" + CrLf;
  return Exchange("POST", url, "multipart/form-data; boundary=\"" + boundary + '"', body);
}
