/*
 * Tests TSshClient's local port forwarding through a live SSH session to the test PostgreSQL
 * server. The fixture trusts the server in SetUp, and OpenToDatabase connects and opens a
 * forwarding, after which libpq connections to ForwardingPort travel through the tunnel. Cases
 * cover plain queries, byte-exact transfer of large bytea values alone and in parallel, port
 * clashes, loopback-only listening, thread and port cleanup on close, destinations that refuse or
 * never answer, a session lost mid-transfer, and invalid requests. Small socket helpers stage held
 * or stuck ports, probe whether the relay closed a connection, and collect error-level log lines.
 */
#include "platform/core/Exception.h"
#include "support/ssh/SshFixture.h"

#include <QCryptographicHash>
#include <QMutex>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace sshtest;

namespace {

// A socket on the port, held for the test: listening, bound to an address.
class THeldPort {
public:
  // Bound is true only when both bind and listen succeed; the socket never accepts and is closed
  // in the destructor either way.
  THeldPort(quint32 address, int port) : FFd(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(address);
    Bound = ::bind(FFd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(FFd, 4) == 0;
  }
  ~THeldPort() { ::close(FFd); }
  bool Bound = false;

private:
  int FFd;
};

// A port whose accept queue is full: further connects to it hang unanswered,
// as they do towards a host that drops packets.
class TStuckPort {
public:
  // Port 0 lets the kernel choose; getsockname writes the chosen port back into a, which then
  // serves as the connect target for the fillers, while the listener with backlog 0 never accepts.
  TStuckPort() : FListener(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(FListener, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(FListener, 0);
    ::getsockname(FListener, reinterpret_cast<sockaddr *>(&a), &length);
    Port = ntohs(a.sin_port);
    for (int &filler : FFillers) {
      // Non-blocking so each connect returns at once instead of waiting on the queue it is
      // filling.
      filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
  }
  ~TStuckPort() {
    for (int filler : FFillers)
      ::close(filler);
    ::close(FListener);
  }
  int Port = 0;

private:
  int FListener;
  int FFillers[3];
};

// A plain TCP connection to the forwarded port; true when the relay closed it.
bool ClosedByRelay(int port, int timeoutMs) {
  const int fd = ConnectLoopback(port);
  bool closed = false;
  if (fd >= 0) {
    pollfd wait{fd, POLLIN, 0};
    char byte;
    // True only when the socket turns readable within the timeout and recv then reports end or
    // error; incoming data, a timeout or a failed connect all count as not closed.
    closed = ::poll(&wait, 1, timeoutMs) == 1 && ::recv(fd, &byte, 1, 0) <= 0;
    ::close(fd);
  }
  return closed;
}

// Same pattern as the connect helper: the EQuenbyError message, or an empty string when the
// forwarding opened.
QString OpenError(TSshClient &client, int port, const QString &host, int destPort) {
  try {
    client.OpenForwarding(port, host, destPort);
  } catch (const EQuenbyError &e) {
    return e.Message();
  }
  return {};
}

class TLogRecorder {
public:
  TSshLogSink Sink() {
    // The mutex lets the client call the sink from another thread while the test reads Errors;
    // only Error-level messages are kept.
    return [this](TSshLogLevel level, const QString &message) {
      QMutexLocker lock(&FMutex);
      if (level == TSshLogLevel::Error)
        FErrors.append(message);
    };
  }
  QStringList Errors() {
    QMutexLocker lock(&FMutex);
    return FErrors;
  }

private:
  QMutex FMutex;
  QStringList FErrors;
};

} // namespace

class SshTunnelTest : public SshFixture {
protected:
  void SetUp() override {
    SshFixture::SetUp();
    Pg = testenv::PgServer::FromEnv();
    // Trusting the server here lets every test connect without a host-key question.
    TrustServer();
  }
  // A client with its forwarding to the test database open.
  void OpenToDatabase(TSshClient &client, int localPort = 0) {
    Connect(client);
    // A local port of 0 lets the client choose one, which ForwardingPort reports.
    client.OpenForwarding(localPort, Pg.host, Pg.port);
  }

  testenv::PgServer Pg;
};

TEST_F(SshTunnelTest, QueryRunsThroughTheTunnel) {
  TSshClient client;
  OpenToDatabase(client);
  ASSERT_TRUE(client.IsForwarding());
  ASSERT_GT(client.ForwardingPort(), 0);
  {
    // The inner scope closes this libpq connection before the stats are read, so Accepted counts
    // exactly this one connection.
    auto line = testenv::PgAdmin::OnLocalPort(client.ForwardingPort());
    EXPECT_EQ(line.Value("SELECT 40 + 2"), "42");
    EXPECT_EQ(line.Value("SELECT current_user"), Pg.user.toUtf8());
  }
  const TSshForwardingStats stats = client.ForwardingStats();
  EXPECT_EQ(stats.Accepted, 1);
  EXPECT_GT(stats.BytesToRemote, 0);
  EXPECT_GT(stats.BytesToLocal, 0);
  EXPECT_TRUE(client.IsConnected());
}

TEST_F(SshTunnelTest, LargeByteaRoundTripIsByteExact) {
  TSshClient client;
  OpenToDatabase(client);
  // Seed 1234 makes the 64 MiB repeatable; the server-side md5 checks the upload and the binary
  // read checks the download.
  const QByteArray data = testenv::RandomBytes(64 * 1024 * 1024, 1234);
  auto line = testenv::PgAdmin::OnLocalPort(client.ForwardingPort());
  line.Exec("CREATE TEMP TABLE lob (id bigint, data bytea)");
  line.InsertBytes("lob", "data", 1, data);
  EXPECT_EQ(line.Value("SELECT md5(data) FROM lob"),
            QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
  const QByteArray back = line.BinaryValue("SELECT data FROM lob");
  EXPECT_EQ(back.size(), data.size());
  EXPECT_TRUE(back == data) << "the bytes read back differ";
  // The counters include protocol overhead, so each direction carries at least the payload size.
  EXPECT_GE(client.ForwardingStats().BytesToRemote, data.size());
  EXPECT_GE(client.ForwardingStats().BytesToLocal, data.size());
}

TEST_F(SshTunnelTest, ConnectionsRunSideBySide) {
  TSshClient client;
  OpenToDatabase(client);
  constexpr int Count = 4;
  QByteArray sent[Count], received[Count];
  QString errors[Count];
  std::vector<std::thread> threads;
  for (int i = 0; i < Count; ++i) {
    // Sizes differ by i bytes and seeds differ, so streams mixed between connections show up as
    // wrong length or content; each thread writes only its own slots, read after the joins.
    sent[i] = testenv::RandomBytes(6 * 1024 * 1024 + i, quint32(100 + i));
    threads.emplace_back([&, i] {
      try {
        auto line = testenv::PgAdmin::OnLocalPort(client.ForwardingPort());
        line.Exec("CREATE TEMP TABLE lob (id bigint, data bytea)");
        line.InsertBytes("lob", "data", 1, sent[i]);
        received[i] = line.BinaryValue("SELECT data FROM lob");
      } catch (const std::exception &e) {
        errors[i] = e.what();
      }
    });
  }
  for (auto &t : threads)
    t.join();
  for (int i = 0; i < Count; ++i) {
    EXPECT_TRUE(errors[i].isEmpty()) << errors[i].toStdString();
    EXPECT_TRUE(received[i] == sent[i]) << "connection " << i;
  }
  EXPECT_EQ(client.ForwardingStats().Accepted, Count);
}

TEST_F(SshTunnelTest, HeldPortFailsClearlyAndTheSessionStays) {
  const struct {
    const char *what;
    quint32 address;
  } cases[] = {{"held on 127.0.0.1", INADDR_LOOPBACK}, {"held on all addresses", INADDR_ANY}};
  TSshClient client;
  Connect(client);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const int port = FreePort();
    THeldPort held(c.address, port);
    EXPECT_TRUE(held.Bound);
    const QString error = OpenError(client, port, Pg.host, Pg.port);
    EXPECT_EQ(error,
              QStringLiteral("Cannot listen on 127.0.0.1:%1: Address already in use.").arg(port));
    EXPECT_FALSE(client.IsForwarding());
    EXPECT_TRUE(client.IsConnected());
  }
  // The caller's next try on another port works on the same session.
  client.OpenForwarding(0, Pg.host, Pg.port);
  auto line = testenv::PgAdmin::OnLocalPort(client.ForwardingPort());
  EXPECT_EQ(line.Value("SELECT 1"), "1");
}

TEST_F(SshTunnelTest, ListensOnLoopbackOnly) {
  TSshClient client;
  OpenToDatabase(client);
  EXPECT_EQ(ListeningAddresses(client.ForwardingPort()), QStringList{"0100007F"});
}

TEST_F(SshTunnelTest, ClosingJoinsTheThreadAndFreesThePort) {
  const int threadsBefore = ThreadCount();
  TSshClient client;
  OpenToDatabase(client);
  const int port = client.ForwardingPort();
  // An open forwarding adds exactly one thread, which closing must join.
  EXPECT_EQ(ThreadCount(), threadsBefore + 1);
  auto open = testenv::PgAdmin::OnLocalPort(port); // a relayed connection still open while closing
  EXPECT_EQ(open.Value("SELECT 1"), "1");

  client.CloseForwarding();
  EXPECT_EQ(ThreadCount(), threadsBefore);
  EXPECT_FALSE(client.IsForwarding());
  EXPECT_TRUE(ListeningAddresses(port).isEmpty());
  // Closing the forwarding must also end relayed connections, so the still-open line's next query
  // throws.
  EXPECT_THROW(open.Value("SELECT 1"), std::runtime_error);
  EXPECT_TRUE(client.IsConnected());

  // The same port serves the next forwarding of the session at once.
  client.OpenForwarding(port, Pg.host, Pg.port);
  EXPECT_EQ(client.ForwardingPort(), port);
  EXPECT_EQ(testenv::PgAdmin::OnLocalPort(port).Value("SELECT 2"), "2");
  {
    TSshClient other;
    OpenToDatabase(other);
    // The inner client's destructor must join its forwarding thread, bringing the count back by
    // one.
    EXPECT_EQ(ThreadCount(), threadsBefore + 2);
  }
  EXPECT_EQ(ThreadCount(), threadsBefore + 1);
  client.Disconnect();
  // Disconnect also closes the forwarding, joining its thread and freeing the port.
  EXPECT_EQ(ThreadCount(), threadsBefore);
  EXPECT_TRUE(ListeningAddresses(port).isEmpty());
}

TEST_F(SshTunnelTest, UnreachableDestinationClosesTheLocalConnection) {
  // Declared outside the loop so the stuck queue lasts for all cases.
  const TStuckPort stuck;
  const struct {
    const char *what;
    QString host;
    int port;
    int openTimeoutMs;
  } cases[] = {
      {"nothing listens there", "127.0.0.1", FreePort(), 15000},
      // The server's connect hangs: only the open timeout ends the wait.
      {"the destination never answers", "127.0.0.1", stuck.Port, 1000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TLogRecorder log;
    TSshClient client;
    client.SetLogSink(log.Sink());
    Connect(client);
    client.OpenForwarding(0, c.host, c.port, c.openTimeoutMs);
    // Waits up to 30 seconds for the relay to close the local connection once the open to the
    // destination fails.
    EXPECT_TRUE(ClosedByRelay(client.ForwardingPort(), 30000));
    EXPECT_TRUE(WaitFor([&] { return client.ForwardingStats().FailedOpens == 1; }));
    const QStringList errors = log.Errors();
    // Exactly one error line is logged per failed open, and it must name host:port.
    EXPECT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors.value(0).contains(QStringLiteral("%1:%2").arg(c.host).arg(c.port)))
        << errors.value(0).toStdString();
    EXPECT_TRUE(client.IsConnected());

    // Reopening to the database on the same session shows the failed open left the session usable.
    client.CloseForwarding();
    client.OpenForwarding(0, Pg.host, Pg.port);
    EXPECT_EQ(testenv::PgAdmin::OnLocalPort(client.ForwardingPort()).Value("SELECT 3"), "3");
  }
}

TEST_F(SshTunnelTest, LostSessionShowsAndEndsTheRelayedConnections) {
  TDropProxy proxy(Server.port);
  TrustServer(proxy.Port());
  TLogRecorder log;
  TSshClient client;
  client.SetLogSink(log.Sink());
  Connect(client, proxy.Port());
  client.OpenForwarding(0, Pg.host, Pg.port);

  // Traffic in flight when the network goes: nothing may hang or raise SIGPIPE.
  std::atomic<int> stored{0};
  QString failure;
  std::thread writer([&] {
    try {
      auto line = testenv::PgAdmin::OnLocalPort(client.ForwardingPort());
      line.Exec("CREATE TEMP TABLE lob (id bigint, data bytea)");
      const QByteArray chunk = testenv::RandomBytes(8 * 1024 * 1024, 7);
      for (;;) {
        line.InsertBytes("lob", "data", 1, chunk);
        ++stored;
      }
    } catch (const std::exception &e) {
      failure = e.what();
    }
  });
  // Drops only after at least one insert went through, or the writer already failed.
  EXPECT_TRUE(WaitFor([&] { return stored.load() > 0 || !failure.isEmpty(); }));
  proxy.Drop();
  writer.join();
  EXPECT_FALSE(failure.isEmpty());

  EXPECT_TRUE(WaitFor([&] { return !client.IsConnected(); }));
  // The forwarding stays open after the session is lost until the caller closes it, while its
  // relayed connections are ended.
  EXPECT_TRUE(client.IsForwarding());
  EXPECT_TRUE(ClosedByRelay(client.ForwardingPort(), 5000));
  EXPECT_FALSE(log.Errors().isEmpty());
  client.CloseForwarding();
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(SshTunnelTest, BadForwardingRequestsFailClearly) {
  TSshClient client;
  // Opening before Connect fails with a clear message.
  EXPECT_TRUE(OpenError(client, 0, Pg.host, Pg.port).contains("not connected"));
  Connect(client);
  // Local ports must lie in 0 to 65535, with 0 meaning any free port; destination ports in 1 to
  // 65535; and the host must not be empty.
  const struct {
    int localPort;
    QString host;
    int destPort;
    const char *error;
  } cases[] = {
      {-1, Pg.host, Pg.port, "-1 is not a valid local port."},
      {65536, Pg.host, Pg.port, "65536 is not a valid local port."},
      {0, "", Pg.port, "No destination host was given"},
      {0, Pg.host, 0, "0 is not a valid destination port."},
      {0, Pg.host, 65536, "65536 is not a valid destination port."},
  };
  for (const auto &c : cases) {
    const QString error = OpenError(client, c.localPort, c.host, c.destPort);
    EXPECT_TRUE(error.contains(c.error)) << c.error << " / " << error.toStdString();
    EXPECT_FALSE(client.IsForwarding());
  }
  client.OpenForwarding(0, Pg.host, Pg.port);
  // A second open while one is running fails, and the first forwarding keeps serving queries.
  const QString twice = OpenError(client, 0, Pg.host, Pg.port);
  EXPECT_TRUE(twice.contains("already open")) << twice.toStdString();
  EXPECT_EQ(testenv::PgAdmin::OnLocalPort(client.ForwardingPort()).Value("SELECT 4"), "4");
}
