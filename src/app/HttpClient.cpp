#include "app/HttpClient.h"

#include "platform/core/Exception.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <functional>
#include <memory>

namespace {

// Sends with the manager, waits for the answer or the time limit, and gives
// the body of a 2xx answer.
QByteArray Await(int timeoutMs,
                 const std::function<QNetworkReply *(QNetworkAccessManager &)> &send) {
  QNetworkAccessManager manager;
  std::unique_ptr<QNetworkReply> reply(send(manager));
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  bool timedOut = false;
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
  timer.start(timeoutMs);
  if (!reply->isFinished())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (timedOut) {
    reply->abort();
    throw EQuenbyError(QStringLiteral("No answer from %1 within %2 seconds.")
                           .arg(reply->url().host())
                           .arg(timeoutMs / 1000.0));
  }
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 0)
    throw EQuenbyError(
        QStringLiteral("Cannot reach %1: %2").arg(reply->url().host(), reply->errorString()));
  if (status < 200 || status > 299) {
    const QString reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
    throw EQuenbyError(QStringLiteral("The server answered %1%2.")
                           .arg(status)
                           .arg(reason.isEmpty() ? QString() : QStringLiteral(" ") + reason));
  }
  return reply->readAll();
}

QNetworkRequest RequestFor(const QUrl &url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  return request;
}

QHttpPart TextPart(const QString &name, const QString &value) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QStringLiteral("form-data; name=\"%1\"").arg(name));
  part.setBody(value.toUtf8());
  return part;
}

} // namespace

QByteArray THttpClient::Get(const QUrl &url) {
  return Await(FTimeoutMs, [&](QNetworkAccessManager &m) { return m.get(RequestFor(url)); });
}

QByteArray THttpClient::FormPost(const QUrl &url, const THttpFields &fields) {
  QByteArray body;
  for (const auto &field : fields) {
    if (!body.isEmpty())
      body += '&';
    body += QUrl::toPercentEncoding(field.first) + '=' + QUrl::toPercentEncoding(field.second);
  }
  QNetworkRequest request = RequestFor(url);
  request.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("application/x-www-form-urlencoded"));
  return Await(FTimeoutMs, [&](QNetworkAccessManager &m) { return m.post(request, body); });
}

QByteArray THttpClient::FileFormPost(const QUrl &url, const THttpFields &fields,
                                     const QString &fileField, const QString &fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw EQuenbyError(
        QStringLiteral("Cannot read the file %1: %2").arg(fileName, file.errorString()));
  QHttpMultiPart multiPart(QHttpMultiPart::FormDataType);
  for (const auto &field : fields)
    multiPart.append(TextPart(field.first, field.second));
  QHttpPart filePart;
  filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                     QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"")
                         .arg(fileField, QFileInfo(fileName).fileName()));
  filePart.setHeader(QNetworkRequest::ContentTypeHeader,
                     QMimeDatabase().mimeTypeForFile(fileName).name());
  filePart.setBody(file.readAll());
  multiPart.append(filePart);
  return Await(FTimeoutMs,
               [&](QNetworkAccessManager &m) { return m.post(RequestFor(url), &multiPart); });
}
