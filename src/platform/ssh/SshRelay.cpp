#include "platform/ssh/SshRelay.h"

#include "platform/core/Exception.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

// Large enough that a LOB streams in big writes; per direction and connection.
constexpr size_t RelayBufferSize = 256 * 1024;
// Rounds of pumping before the relay looks at its sockets again, so a busy
// connection cannot starve the others or a stop request.
constexpr int MaxPumpPasses = 64;
constexpr auto KeepaliveInterval = std::chrono::seconds(30);
constexpr int FlushOnCloseMs = 1000;

// Bytes waiting to go one way: filled at the tail, drained at the head.
class TRelayBuffer {
public:
  TRelayBuffer() : FData(new char[RelayBufferSize]) {}
  size_t Size() const { return FEnd - FBegin; }
  const char *Data() const { return FData.get() + FBegin; }
  void Consume(size_t n) {
    FBegin += n;
    if (FBegin == FEnd)
      FBegin = FEnd = 0;
  }
  size_t Room() {
    if (FBegin > 0 && FEnd == RelayBufferSize) {
      std::memmove(FData.get(), FData.get() + FBegin, Size());
      FEnd -= FBegin;
      FBegin = 0;
    }
    return RelayBufferSize - FEnd;
  }
  char *Tail() { return FData.get() + FEnd; }
  void Produce(size_t n) { FEnd += n; }

private:
  std::unique_ptr<char[]> FData;
  size_t FBegin = 0;
  size_t FEnd = 0;
};

enum class TConnectionState {
  Opening,  // channel requested, local socket waiting
  Open,     // relaying
  Abandoned // the open timed out; the local side is gone, the answer still due
};

} // namespace

struct TSshRelay::TConnection {
  TFd Socket;
  TSshChannelPtr Channel;
  TConnectionState State = TConnectionState::Opening;
  TClock::time_point OpenDeadline;
  int PeerPort = 0;
  TRelayBuffer ToRemote;
  TRelayBuffer ToLocal;
  // Cleared when the socket says EAGAIN, set again when poll() reports it ready.
  bool LocalReadable = true;
  bool LocalWritable = true;
  bool LocalEof = false;      // the local peer has finished sending
  bool RemoteEofSent = false; // ...and the channel was told so
  bool RemoteEof = false;     // the far end has finished sending
  bool LocalShutdown = false; // ...and the local peer was told so
  bool Done = false;
};

TSshRelay::TSshRelay(ssh_session session, ssh_event event, TFd listener, const QString &destHost,
                     int destPort, int openTimeoutMs, TSshLogSink logSink)
    : FSession(session), FEvent(event), FListener(std::move(listener)),
      FDestHost(destHost.toUtf8()), FDestPort(destPort),
      FOpenTimeout(std::chrono::milliseconds(openTimeoutMs)), FLogSink(std::move(logSink)),
      FWake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      FNextKeepalive(TClock::now() + KeepaliveInterval) {
  if (FWake.Get() < 0)
    throw EQuenbyError(
        QStringLiteral("Cannot start the SSH port forwarding: %1.").arg(ErrnoText(errno)));
}

TSshRelay::~TSshRelay() = default;

void TSshRelay::RequestStop() {
  FStop.store(true);
  const quint64 one = 1;
  [[maybe_unused]] const ssize_t written = ::write(FWake.Get(), &one, sizeof one);
}

void TSshRelay::Run() {
  pthread_setname_np(pthread_self(), "pgq-ssh-relay");
  ssh_set_counters(FSession, &FCounter, nullptr);
  try {
    Loop();
  } catch (const std::exception &e) {
    Log(TSshLogLevel::Error, QStringLiteral("SSH port forwarding stopped: %1").arg(e.what()));
  }
  Shutdown();
}

void TSshRelay::Loop() {
  while (!FStop.load()) {
    BuildPollSet();
    const int rc = ::poll(FPollSet.data(), FPollSet.size(), PollTimeoutMs());
    if (rc < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "poll");
    if (FStop.load())
      break;
    HandleEvents();
  }
}

// Slots: 0 wake-up, 1 listener, 2 session, then one per connection in order.
void TSshRelay::BuildPollSet() {
  FPollSet.clear();
  FPollSet.push_back({FWake.Get(), POLLIN, 0});
  FPollSet.push_back({FListener.Get(), POLLIN, 0});
  short sessionEvents = POLLIN;
  if (Alive.load() && (ssh_get_poll_flags(FSession) & SSH_WRITE_PENDING))
    sessionEvents |= POLLOUT;
  FPollSet.push_back({Alive.load() ? ssh_get_fd(FSession) : -1, sessionEvents, 0});
  for (const auto &c : FConnections) {
    short events = 0;
    if (c->State == TConnectionState::Open) {
      if (!c->LocalEof && c->ToRemote.Room() > 0)
        events |= POLLIN;
      if (c->ToLocal.Size() > 0)
        events |= POLLOUT;
    }
    FPollSet.push_back({c->State == TConnectionState::Abandoned ? -1 : c->Socket.Get(), events, 0});
  }
}

int TSshRelay::PollTimeoutMs() const {
  if (FBusy)
    return 0;
  TClock::time_point wake = FNextKeepalive;
  for (const auto &c : FConnections)
    if (c->State == TConnectionState::Opening && c->OpenDeadline < wake)
      wake = c->OpenDeadline;
  const auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(wake - TClock::now()).count();
  return int(std::max<qint64>(wait + 1, 0));
}

void TSshRelay::HandleEvents() {
  if (FPollSet[0].revents) {
    quint64 count = 0;
    [[maybe_unused]] const ssize_t read = ::read(FWake.Get(), &count, sizeof count);
  }
  for (size_t i = 0; i < FConnections.size(); ++i) {
    const short revents = FPollSet[3 + i].revents;
    if (revents & (POLLIN | POLLHUP | POLLERR))
      FConnections[i]->LocalReadable = true;
    if (revents & (POLLOUT | POLLHUP | POLLERR))
      FConnections[i]->LocalWritable = true;
  }
  if (FPollSet[1].revents)
    AcceptAll();
  if (Alive.load()) {
    if (FPollSet[2].revents)
      ssh_event_dopoll(FEvent, 0);
    PumpAll();
    Keepalive();
    CheckSession();
  }
  Reap();
}

void TSshRelay::AcceptAll() {
  for (;;) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    TFd socket(::accept4(FListener.Get(), reinterpret_cast<sockaddr *>(&peer), &length,
                         SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (socket.Get() < 0) {
      if (errno == EINTR || errno == ECONNABORTED)
        continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK)
        Log(TSshLogLevel::Error,
            QStringLiteral("SSH port forwarding cannot accept a connection: %1")
                .arg(ErrnoText(errno)));
      return;
    }
    if (!Alive.load()) {
      Log(TSshLogLevel::Error,
          QStringLiteral("SSH port forwarding refused a connection: the SSH session is closed."));
      continue;
    }
    const int one = 1;
    ::setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<TConnection>();
    c->Socket = std::move(socket);
    c->PeerPort = ntohs(peer.sin_port);
    c->OpenDeadline = TClock::now() + FOpenTimeout;
    c->Channel.reset(ssh_channel_new(FSession));
    if (!c->Channel) {
      Log(TSshLogLevel::Error,
          QStringLiteral("SSH port forwarding cannot create a channel: %1").arg(SessionError()));
      continue;
    }
    Log(TSshLogLevel::Debug, QStringLiteral("SSH port forwarding: connection from port %1 to %2")
                                 .arg(c->PeerPort)
                                 .arg(Destination()));
    FConnections.push_back(std::move(c));
    ++Accepted;
    ++Active;
  }
}

// Moves data until nothing moves any more. libssh reads the session socket
// while serving any one channel, so a pass that read from it may have brought
// data or an open confirmation for a channel served earlier in that pass:
// such a pass counts as progress and another pass follows.
void TSshRelay::PumpAll() {
  FBusy = false;
  for (int pass = 0; pass < MaxPumpPasses; ++pass) {
    const uint64_t receivedBefore = FCounter.in_bytes;
    bool progress = false;
    for (const auto &c : FConnections)
      if (!c->Done)
        progress = Pump(*c) || progress;
    FlushSession();
    if (FCounter.in_bytes != receivedBefore)
      progress = true;
    if (!progress || !SshSessionAlive(FSession))
      return;
  }
  FBusy = true;
}

bool TSshRelay::Pump(TConnection &c) {
  switch (c.State) {
  case TConnectionState::Opening:
    return AdvanceOpen(c);
  case TConnectionState::Abandoned:
    return AdvanceAbandoned(c);
  case TConnectionState::Open:
    break;
  }
  bool progress = ReadLocal(c);
  progress = WriteRemote(c) || progress;
  progress = ReadRemote(c) || progress;
  progress = WriteLocal(c) || progress;
  return PropagateEof(c) || progress;
}

bool TSshRelay::AdvanceOpen(TConnection &c) {
  const int rc = ssh_channel_open_forward(c.Channel.get(), FDestHost.constData(), FDestPort,
                                          "127.0.0.1", c.PeerPort);
  if (rc == SSH_OK) {
    c.State = TConnectionState::Open;
    Log(TSshLogLevel::Debug, QStringLiteral("SSH port forwarding: channel to %1 open for port %2")
                                 .arg(Destination())
                                 .arg(c.PeerPort));
    return true;
  }
  if (rc == SSH_AGAIN) {
    if (TClock::now() < c.OpenDeadline)
      return false;
    ++FailedOpens;
    Log(TSshLogLevel::Error,
        QStringLiteral(
            "SSH port forwarding to %1: the SSH server did not open the channel in time.")
            .arg(Destination()));
    c.Socket.Reset();
    c.State = TConnectionState::Abandoned;
    return true;
  }
  ++FailedOpens;
  return Fail(
      c, TSshLogLevel::Error,
      QStringLiteral("SSH port forwarding to %1 failed: %2").arg(Destination(), SessionError()));
}

// The server may still open the channel; it is closed as soon as it does.
bool TSshRelay::AdvanceAbandoned(TConnection &c) {
  const int rc = ssh_channel_open_forward(c.Channel.get(), FDestHost.constData(), FDestPort,
                                          "127.0.0.1", c.PeerPort);
  if (rc == SSH_AGAIN)
    return false;
  c.Done = true;
  return true;
}

// One direction of the local socket: `io` makes one recv or send of at most
// `pending()` bytes, moves the buffer by what it did and returns the call's
// result. A 0 is the local peer's end of data, which only a recv returns (a
// send is never asked for 0 bytes). The socket is used until it would block,
// and `ready` stays cleared until poll() reports it again.
template <typename Pending, typename Io>
bool TSshRelay::LocalTransfer(TConnection &c, bool &ready, Pending pending, Io io) {
  bool progress = false;
  while (pending() > 0) {
    const ssize_t n = io();
    if (n > 0) {
      progress = true;
    } else if (n == 0) {
      c.LocalEof = true;
      return true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      ready = false;
      break;
    } else if (errno != EINTR) {
      return Fail(c, TSshLogLevel::Debug,
                  QStringLiteral("SSH port forwarding: local connection from port %1 failed: %2")
                      .arg(c.PeerPort)
                      .arg(ErrnoText(errno)));
    }
  }
  return progress;
}

bool TSshRelay::ReadLocal(TConnection &c) {
  if (c.LocalEof || !c.LocalReadable)
    return false;
  return LocalTransfer(
      c, c.LocalReadable, [&] { return c.ToRemote.Room(); },
      [&] {
        const ssize_t n = ::recv(c.Socket.Get(), c.ToRemote.Tail(), c.ToRemote.Room(), 0);
        if (n > 0)
          c.ToRemote.Produce(size_t(n));
        return n;
      });
}

// Never more than the channel's window: a write beyond it would wait for the
// far end, and this thread must not wait on any one connection.
bool TSshRelay::WriteRemote(TConnection &c) {
  bool progress = false;
  while (c.ToRemote.Size() > 0) {
    const uint32_t window = ssh_channel_window_size(c.Channel.get());
    if (window == 0)
      break;
    const auto length = uint32_t(std::min<size_t>(window, c.ToRemote.Size()));
    const int written = ssh_channel_write(c.Channel.get(), c.ToRemote.Data(), length);
    if (written == SSH_AGAIN) // keys being re-exchanged
      break;
    if (written < 0)
      return Fail(
          c, TSshLogLevel::Error,
          QStringLiteral("SSH port forwarding to %1: %2").arg(Destination(), SessionError()));
    if (written == 0)
      break;
    c.ToRemote.Consume(size_t(written));
    BytesToRemote += written;
    progress = true;
  }
  return progress;
}

bool TSshRelay::ReadRemote(TConnection &c) {
  if (c.RemoteEof)
    return false;
  bool progress = false;
  while (c.ToLocal.Room() > 0) {
    const int n = ssh_channel_read_nonblocking(c.Channel.get(), c.ToLocal.Tail(),
                                               uint32_t(c.ToLocal.Room()), 0);
    if (n > 0) {
      c.ToLocal.Produce(size_t(n));
      BytesToLocal += n;
      progress = true;
      continue;
    }
    if (n == SSH_EOF || ssh_channel_is_eof(c.Channel.get()) ||
        ssh_channel_is_closed(c.Channel.get())) {
      c.RemoteEof = true;
      return true;
    }
    if (n < 0 && n != SSH_AGAIN)
      return Fail(
          c, TSshLogLevel::Error,
          QStringLiteral("SSH port forwarding to %1: %2").arg(Destination(), SessionError()));
    break;
  }
  return progress;
}

bool TSshRelay::WriteLocal(TConnection &c) {
  if (!c.LocalWritable)
    return false;
  return LocalTransfer(
      c, c.LocalWritable, [&] { return c.ToLocal.Size(); },
      [&] {
        const ssize_t n = ::send(c.Socket.Get(), c.ToLocal.Data(), c.ToLocal.Size(), MSG_NOSIGNAL);
        if (n > 0)
          c.ToLocal.Consume(size_t(n));
        return n;
      });
}

// Each side's end of data is passed on once everything before it has been.
bool TSshRelay::PropagateEof(TConnection &c) {
  bool progress = false;
  if (c.LocalEof && c.ToRemote.Size() == 0 && !c.RemoteEofSent) {
    ssh_channel_send_eof(c.Channel.get());
    c.RemoteEofSent = true;
    progress = true;
  }
  if (c.RemoteEof && c.ToLocal.Size() == 0 && !c.LocalShutdown) {
    ::shutdown(c.Socket.Get(), SHUT_WR);
    c.LocalShutdown = true;
    progress = true;
  }
  if (c.RemoteEofSent && c.LocalShutdown) {
    c.Done = true;
    progress = true;
  }
  return progress;
}

bool TSshRelay::Fail(TConnection &c, TSshLogLevel level, const QString &message) {
  Log(level, message);
  c.Done = true;
  return true;
}

// libssh hands a packet to the socket only when poll() has said the socket is
// writable; one pass of its own poll sends what is pending.
void TSshRelay::FlushSession() {
  if (ssh_get_poll_flags(FSession) & SSH_WRITE_PENDING)
    ssh_blocking_flush(FSession, 0);
}

void TSshRelay::CheckSession() {
  if (SshSessionAlive(FSession))
    return;
  Alive.store(false);
  Log(TSshLogLevel::Error, QStringLiteral("The SSH session was lost: %1").arg(SessionError()));
  for (const auto &c : FConnections)
    c->Done = true;
}

// Keeps idle sessions through NAT and firewalls, and lets a dead peer show.
void TSshRelay::Keepalive() {
  if (TClock::now() < FNextKeepalive)
    return;
  FNextKeepalive = TClock::now() + KeepaliveInterval;
  ssh_send_ignore(FSession, "");
}

void TSshRelay::Reap() {
  std::erase_if(FConnections, [this](const std::unique_ptr<TConnection> &c) {
    if (c->Done)
      --Active;
    return c->Done;
  });
}

void TSshRelay::Shutdown() {
  Active -= qint64(FConnections.size());
  FConnections.clear();
  FListener.Reset();
  if (Alive.load() && SshSessionAlive(FSession))
    ssh_blocking_flush(FSession, FlushOnCloseMs);
  ssh_set_counters(FSession, nullptr, nullptr);
}
