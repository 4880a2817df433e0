#pragma once
// A one-request-at-a-time HTTP server on 127.0.0.1 for tests of the web
// requests: it records each request and answers with the status it is given,
// never answers at all, or answers without end.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

class LoopbackHttpServer : public QObject {
public:
  struct Request {
    QByteArray method, path, contentType, userAgent, body;
  };
  struct Part {
    QByteArray name, fileName, body;
  };

  LoopbackHttpServer() {
    FServer.listen(QHostAddress::LocalHost, 0);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
      }
    });
  }
  QString Address() const { return QString("http://127.0.0.1:%1").arg(FServer.serverPort()); }

  int Status = 200; // 0: never answer
  QByteArray Body = "ok";
  // When set, the answer is this text and then filler bytes for as long as
  // the client takes them: a status line and headers followed by an endless
  // body, or a header line that never ends.
  QByteArray EndlessHead;
  // The bytes of endless answers handed to the connection so far.
  qint64 Poured = 0;
  // When set, the whole answer as it goes over the wire, then the end of the
  // connection.
  QByteArray RawAnswer;
  std::function<void()> OnRequest;
  QList<Request> Requests;

  // The name=value pairs of a URL-encoded body, in order.
  static QList<QPair<QString, QString>> FormFields(const QByteArray &body) {
    QList<QPair<QString, QString>> fields;
    for (const QByteArray &pair : body.split('&')) {
      const int eq = pair.indexOf('=');
      auto decode = [](QByteArray text) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
      };
      fields.append({decode(pair.left(eq)), decode(pair.mid(eq + 1))});
    }
    return fields;
  }
  // The parts of a multipart/form-data body.
  static QList<Part> Parts(const Request &request) {
    const QByteArray marker = "boundary=";
    QByteArray boundary =
        request.contentType.mid(request.contentType.indexOf(marker) + marker.size());
    if (boundary.startsWith('"'))
      boundary = boundary.mid(1, boundary.size() - 2);
    QList<Part> parts;
    const QByteArray delimiter = "--" + boundary;
    QList<QByteArray> chunks;
    qsizetype from = request.body.indexOf(delimiter);
    while (from >= 0) {
      const qsizetype start = from + delimiter.size();
      const qsizetype next = request.body.indexOf(delimiter, start);
      if (next < 0)
        break;
      chunks << request.body.mid(start, next - start);
      from = next;
    }
    for (const QByteArray &chunk : chunks) {
      const qsizetype headerEnd = chunk.indexOf("\r\n\r\n");
      const QByteArray headers = chunk.left(headerEnd);
      Part part;
      part.name = Between(headers, "name=\"");
      part.fileName = Between(headers, "filename=\"");
      part.body = chunk.mid(headerEnd + 4);
      part.body.chop(2); // the CR LF before the next delimiter
      parts << part;
    }
    return parts;
  }

private:
  static QByteArray Between(const QByteArray &text, const QByteArray &start) {
    const qsizetype at = text.indexOf(start);
    if (at < 0)
      return {};
    const qsizetype from = at + start.size();
    return text.mid(from, text.indexOf('"', from) - from);
  }

  void Read(QTcpSocket *socket) {
    QByteArray &buffer = FBuffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
      return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.at(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    qsizetype length = 0;
    for (const QByteArray &line : lines.mid(1)) {
      const qsizetype colon = line.indexOf(':');
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      if (name == "content-length")
        length = value.toLongLong();
      else if (name == "content-type")
        request.contentType = value;
      else if (name == "user-agent")
        request.userAgent = value;
    }
    if (buffer.size() < headerEnd + 4 + length)
      return;
    request.body = buffer.mid(headerEnd + 4, length);
    FBuffers.remove(socket);
    Requests << request;
    if (OnRequest)
      OnRequest();
    if (!EndlessHead.isEmpty()) {
      Pour(socket);
      return;
    }
    if (!RawAnswer.isNull()) {
      socket->write(RawAnswer);
      socket->disconnectFromHost();
      return;
    }
    if (Status == 0)
      return;
    const QByteArray reason = Status == 200 ? "OK" : Status == 500 ? "Internal Server Error" : "X";
    socket->write("HTTP/1.1 " + QByteArray::number(Status) + " " + reason + "\r\nContent-Length: " +
                  QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
    socket->disconnectFromHost();
  }

  // Keeps a few chunks queued on the connection, each one written as the
  // client reads the ones before, until the client goes.
  void Pour(QTcpSocket *socket) {
    static const QByteArray filler(64 * 1024, 'x');
    auto more = [this, socket] {
      while (socket->state() == QAbstractSocket::ConnectedState &&
             socket->bytesToWrite() < 4 * filler.size())
        Poured += socket->write(filler);
    };
    connect(socket, &QTcpSocket::bytesWritten, this, more);
    Poured += socket->write(EndlessHead);
    more();
  }

  QTcpServer FServer;
  QHash<QTcpSocket *, QByteArray> FBuffers;
};
