#pragma once
// The relay thread of one SSH port forwarding: it accepts connections on the
// listening socket, opens a direct-tcpip channel for each and pumps both
// directions without ever waiting on any one connection. While it runs it is
// the only user of the session; its counters may be read from any thread.

#include "platform/ssh/LocalSocket.h"
#include "platform/ssh/SshHandles.h"
#include "platform/ssh/SshLog.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <memory>
#include <poll.h>
#include <vector>

class TSshRelay {
public:
  TSshRelay(ssh_session session, ssh_event event, TFd listener, const QString &destHost,
            int destPort, int openTimeoutMs, TSshLogSink logSink);
  ~TSshRelay();
  TSshRelay(const TSshRelay &) = delete;
  TSshRelay &operator=(const TSshRelay &) = delete;

  void Run();
  void RequestStop();

  std::atomic<bool> Alive{true};
  std::atomic<qint64> Accepted{0};
  std::atomic<qint64> Active{0};
  std::atomic<qint64> FailedOpens{0};
  std::atomic<qint64> BytesToRemote{0};
  std::atomic<qint64> BytesToLocal{0};

private:
  using TClock = std::chrono::steady_clock;
  struct TConnection;

  void Loop();
  void BuildPollSet();
  int PollTimeoutMs() const;
  void HandleEvents();
  void AcceptAll();
  void PumpAll();
  bool Pump(TConnection &c);
  bool AdvanceOpen(TConnection &c);
  bool AdvanceAbandoned(TConnection &c);
  bool ReadLocal(TConnection &c);
  bool WriteRemote(TConnection &c);
  bool ReadRemote(TConnection &c);
  bool WriteLocal(TConnection &c);
  template <typename Pending, typename Io>
  bool LocalTransfer(TConnection &c, bool &ready, Pending pending, Io io);
  bool PropagateEof(TConnection &c);
  bool Fail(TConnection &c, TSshLogLevel level, const QString &message);
  void FlushSession();
  void CheckSession();
  void Keepalive();
  void Reap();
  void Shutdown();
  void Log(TSshLogLevel level, const QString &message) const {
    if (FLogSink)
      FLogSink(level, message);
  }
  QString Destination() const {
    return QStringLiteral("%1:%2").arg(QString::fromUtf8(FDestHost)).arg(FDestPort);
  }
  QString SessionError() const { return QString::fromUtf8(ssh_get_error(FSession)); }

  ssh_session FSession;
  ssh_event FEvent;
  TFd FListener;
  QByteArray FDestHost;
  int FDestPort;
  TClock::duration FOpenTimeout;
  TSshLogSink FLogSink;
  TFd FWake;
  std::atomic<bool> FStop{false};
  ssh_counter_struct FCounter{};
  std::vector<std::unique_ptr<TConnection>> FConnections;
  std::vector<pollfd> FPollSet;
  bool FBusy = false; // pumping stopped with work left: poll without waiting
  TClock::time_point FNextKeepalive;
};
