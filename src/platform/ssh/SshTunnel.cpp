/*
 * Sets up one local port forwarding: checks the destination, opens a loopback listener, hands it
 * to a TSshRelay and runs the relay on its own thread with the session non-blocking. Close joins
 * that thread before the session is made blocking again. The relay object stays afterwards, so
 * Stats and IsSessionAlive still read its counters.
 */
#include "platform/ssh/SshTunnel.h"

#include "platform/core/Exception.h"
#include "platform/ssh/LocalSocket.h"
#include "platform/ssh/SshHandles.h"
#include "platform/ssh/SshRelay.h"

#include <system_error>

TSshTunnel::TSshTunnel(ssh_session session, ssh_event event, int localPort, const QString &destHost,
                       int destPort, int channelOpenTimeoutMs, TSshLogSink logSink)
    : FSession(session) {
  if (destHost.isEmpty())
    throw EQuenbyError(
        QStringLiteral("No destination host was given for the SSH port forwarding."));
  if (destPort <= 0 || destPort > 65535)
    throw EQuenbyError(QStringLiteral("%1 is not a valid destination port.").arg(destPort));
  TFd listener = ListenOnLoopback(localPort);
  // With localPort 0 the port the listener actually got is read back here.
  FLocalPort = BoundPort(listener);
  FRelay = std::make_unique<TSshRelay>(session, event, std::move(listener), destHost, destPort,
                                       channelOpenTimeoutMs, std::move(logSink));
  ssh_set_blocking(FSession, 0);
  try {
    FThread = std::thread([relay = FRelay.get()] { relay->Run(); });
  } catch (const std::system_error &e) {
    ssh_set_blocking(FSession, 1);
    throw EQuenbyError(QStringLiteral("Cannot start the SSH port forwarding: %1").arg(e.what()));
  }
}

TSshTunnel::~TSshTunnel() {
  Close();
}

void TSshTunnel::Close() {
  // After a first Close the thread is no longer joinable, so later calls, including the
  // destructor's, return here.
  if (!FThread.joinable())
    return;
  FRelay->RequestStop();
  FThread.join();
  ssh_set_blocking(FSession, 1);
}

bool TSshTunnel::IsSessionAlive() const {
  return FRelay->Alive.load();
}

TSshForwardingStats TSshTunnel::Stats() const {
  return {FRelay->Accepted.load(), FRelay->Active.load(), FRelay->FailedOpens.load(),
          FRelay->BytesToRemote.load(), FRelay->BytesToLocal.load()};
}
