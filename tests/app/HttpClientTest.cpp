// The web requests' client against a loopback server: the answers it reads
// (a length, chunks, the end of the connection), the answers it refuses and
// the limits it holds an answer to, however the answer is framed.

#include "app/HttpClient.h"

#include "platform/core/Exception.h"
#include "support/QtPrint.h"
#include "support/TestEnv.h"
#include "ui/LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <gtest/gtest.h>

namespace {

// The body limit given to each client below; the "16 bytes" in the error messages comes from it.
const qint64 Limit = 16;

// The body of the answer, or "error: " and the failure's message.
QString Outcome(THttpClient &client, const QUrl &url) {
  try {
    return QString::fromUtf8(client.Get(url));
  } catch (const EQuenbyError &error) {
    return "error: " + error.Message();
  }
}

} // namespace

// The loopback server sends each raw answer as it stands. A body exactly at the limit passes and
// one byte more fails, whether the length, the chunks or the end of the connection frames it.
// Non-2xx statuses fail with their status line, and answers that are not HTTP fail too.
TEST(HttpClientTest, AnswersAreReadHoweverTheyAreFramedAndRefusedPastTheirLimits) {
  const QByteArray ok = "HTTP/1.1 200 OK\r\n";
  const QByteArray big(Limit, 'b');
  const QString tooLong = "error: The answer from 127.0.0.1 is longer than 16 bytes.";
  const QString noHttp = "error: The answer from 127.0.0.1 is no HTTP answer.";
  const struct {
    const char *Name;
    QByteArray Answer;
    QString Outcome;
  } cases[] = {
      {"a length", ok + "Content-Length: 5\r\n\r\nhello", "hello"},
      {"the end of the connection", ok + "\r\nhello", "hello"},
      {"chunks", ok + "Transfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2;x=y\r\nlo\r\n0\r\n\r\n",
       "hello"},
      {"chunks and a trailer",
       ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\nX: 1\r\n\r\n", "hi"},
      {"an interim answer first",
       "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", "ok"},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", ""},
      {"the limit by its length", ok + "Content-Length: 16\r\n\r\n" + big, big},
      {"the limit by the end", ok + "\r\n" + big, big},
      {"the limit in chunks",
       ok + "Transfer-Encoding: chunked\r\n\r\n10\r\n" + big + "\r\n0\r\n\r\n", big},
      {"past the limit by its length", ok + "Content-Length: 17\r\n\r\n" + big + "b", tooLong},
      {"past the limit by the end", ok + "\r\n" + big + "b", tooLong},
      {"past the limit in chunks",
       ok + "Transfer-Encoding: chunked\r\n\r\n10\r\n" + big + "\r\n1\r\nb\r\n0\r\n\r\n", tooLong},
      {"a chunk past the room left, whose size would wrap a sum",
       ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nb\r\n7fffffffffffffff\r\n" + big, tooLong},
      {"a head past its limit",
       ok + "X: " + QByteArray(THttpClient::MaxHeadBytes, 'h') + "\r\n\r\n",
       "error: The answer from 127.0.0.1 has a head longer than 16384 bytes."},
      {"no HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n", noHttp},
      {"a length that is no number", ok + "Content-Length: five\r\n\r\nhello", noHttp},
      {"a chunk size that is no number", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", noHttp},
      {"an end before the length", ok + "Content-Length: 10\r\n\r\nhello",
       "error: The answer from 127.0.0.1 ended early."},
      {"a failure", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!",
       "error: The server answered 404 Not Found."},
      {"a redirection is not followed",
       "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/\r\n\r\n",
       "error: The server answered 302 Found."},
  };
  LoopbackHttpServer server;
  THttpClient client(5000, Limit);
  for (const auto &c : cases) {
    // One client serves every case, so a refused answer must leave it fit for the next request.
    server.RawAnswer = c.Answer;
    EXPECT_EQ(Outcome(client, QUrl(server.Address() + "/x?a=1")).toStdString(),
              c.Outcome.toStdString())
        << c.Name;
  }
  // The request carries the method, the path with its query and a default user agent; SetUserAgent
  // changes the agent of later requests.
  ASSERT_FALSE(server.Requests.isEmpty());
  EXPECT_EQ(server.Requests.first().method, "GET");
  EXPECT_EQ(server.Requests.first().path, "/x?a=1");
  EXPECT_EQ(server.Requests.first().userAgent, "Mozilla/5.0");
  client.SetUserAgent("Agent/1.0");
  Outcome(client, QUrl(server.Address() + "/"));
  EXPECT_EQ(server.Requests.last().userAgent, "Agent/1.0");
}

// A caller for whom a 2xx status line is the answer (the error report: the
// service has taken it) gets what came of the body within the limits, and
// no failure once that line is read; other statuses fail as before.
TEST(HttpClientTest, WhenTheStatusSufficesA2xxLineIsAnAnswerWhateverFollows) {
  const QByteArray ok = "HTTP/1.1 200 OK\r\n";
  const QByteArray big(Limit, 'b');
  const QByteArray page = "<html>" + QByteArray(4 * Limit, 'p') + "</html>";
  const struct {
    const char *Name;
    QByteArray Answer;
    QString Outcome;
  } cases[] = {
      {"an answer within the limits", ok + "Content-Length: 5\r\n\r\nhello", "hello"},
      {"a page past the limit by its length",
       ok + "Content-Length: " + QByteArray::number(page.size()) + "\r\n\r\n" + page, ""},
      {"a page past the limit by the end", ok + "\r\n" + page, page.left(Limit)},
      {"a page past the limit in chunks",
       ok + "Transfer-Encoding: chunked\r\n\r\n10\r\n" + big + "\r\n1\r\nb\r\n0\r\n\r\n", big},
      {"a chunk whose size would wrap a sum",
       ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nb\r\n7fffffffffffffff\r\n" + big, "b"},
      {"a head past its limit", ok + "X: " + QByteArray(THttpClient::MaxHeadBytes, 'h'), ""},
      {"an end before the length", ok + "Content-Length: 10\r\n\r\nhello", "hello"},
      {"no HTTP after the status line", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", ""},
      {"a status line alone", ok, ""},
      {"a failure", "HTTP/1.1 500 Internal Server Error\r\n\r\n" + page,
       "error: The server answered 500 Internal Server Error."},
      {"an interim answer, then the end", "HTTP/1.1 100 Continue\r\n\r\n",
       "error: The answer from 127.0.0.1 ended early."},
      {"no HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n",
       "error: The answer from 127.0.0.1 is no HTTP answer."},
  };
  LoopbackHttpServer server;
  THttpClient client(5000, Limit);
  // Set once, so it holds for every case in the table.
  client.SetSuccessStatusSuffices(true);
  for (const auto &c : cases) {
    server.RawAnswer = c.Answer;
    EXPECT_EQ(Outcome(client, QUrl(server.Address() + "/")).toStdString(), c.Outcome.toStdString())
        << c.Name;
  }
}

// An answer without end, in its body or in a header line, ends the request
// as soon as it passes its limit: long before the time limit, and the process
// never grows by much more than the limit.
TEST(HttpClientTest, AnAnswerWithoutEndEndsAtItsLimit) {
  const struct {
    const char *Name;
    QByteArray Head;
  } cases[] = {
      {"a length past the limit", "HTTP/1.1 200 OK\r\nContent-Length: 100000000000\r\n\r\n"},
      {"a body until the end of the connection", "HTTP/1.1 200 OK\r\n\r\n"},
      {"endless chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffff\r\n"},
      {"a chunk near 2^63 after a small one",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n7fffffffffffffff\r\n"},
      {"a header line without end", "HTTP/1.1 200 OK\r\nX-Filler: "},
  };
  LoopbackHttpServer server;
  for (const auto &c : cases) {
    server.EndlessHead = c.Head;
    THttpClient client(20000, 1024 * 1024);
    // The peak is reset before the baseline is read, so the difference covers this request alone.
    testenv::ResetPeakResidentBytes();
    const qint64 before = testenv::PeakResidentBytes();
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(client.Get(QUrl(server.Address() + "/")), EQuenbyError) << c.Name;
    EXPECT_LT(timer.elapsed(), 5000) << c.Name;
    EXPECT_LT(testenv::PeakResidentBytes() - before, 16 * 1024 * 1024) << c.Name;
  }
}

namespace {

// A one-answer HTTPS server on 127.0.0.1 with a certificate of its own, made
// for the test.
class TTlsServer {
public:
  TTlsServer() {
    const QString key = FDir.File("key.pem");
    Certificate = FDir.File("cert.pem");
    QProcess openssl;
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", key, "-out", Certificate, "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    EXPECT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0)
        << openssl.readAllStandardError().toStdString();
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate::fromPath(Certificate).value(0));
    QFile keyFile(key);
    EXPECT_TRUE(keyFile.open(QIODevice::ReadOnly));
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    FServer.setSslConfiguration(config);
    EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&FServer, &QSslServer::pendingConnectionAvailable, &FServer, [this] {
      while (QTcpSocket *socket = FServer.nextPendingConnection())
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          // The server answers only when the blank line that ends a request head arrives.
          if (!socket->readAll().contains("\r\n\r\n"))
            return;
          socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure");
          socket->disconnectFromHost();
        });
    });
  }
  QUrl Url() const { return QUrl(QString("https://127.0.0.1:%1/").arg(FServer.serverPort())); }

  QString Certificate;

private:
  testenv::TempDir FDir;
  QSslServer FServer;
};

} // namespace

// The built-in web host speaks HTTPS: the answer comes over TLS, from a
// server whose certificate the system trusts, and from no other.
TEST(HttpClientTest, HttpsAnswersComeOnlyFromATrustedServer) {
  // The certificate is not yet trusted, so the first request fails to connect. Once it is added to
  // the default configuration, the same client object is expected to get the body over TLS.
  TTlsServer server;
  THttpClient client(5000, Limit);
  EXPECT_TRUE(Outcome(client, server.Url()).startsWith("error: Cannot reach 127.0.0.1: "))
      << Outcome(client, server.Url()).toStdString();

  const QSslConfiguration old = QSslConfiguration::defaultConfiguration();
  QSslConfiguration trusting = old;
  trusting.addCaCertificates(QSslCertificate::fromPath(server.Certificate));
  QSslConfiguration::setDefaultConfiguration(trusting);
  EXPECT_EQ(Outcome(client, server.Url()).toStdString(), "secure");
  // The old default is restored so later tests trust no test certificate; EXPECT_EQ above does not
  // stop the test, so this line runs even when that check fails.
  QSslConfiguration::setDefaultConfiguration(old);
}
