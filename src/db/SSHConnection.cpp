/*
 * Runs the SSH tunnel behind a logon. OpenTunnel reuses the open session while Requested() still
 * equals what it was made with; otherwise it disconnects and calls ConnectClient, and then
 * OpenForwarding listens locally and forwards to the database port. OpenedWith is the shared
 * state: only a successful connect sets it, CloseTunnel clears it, and the forwarding reads its
 * host and destination port from it. Each connect builds a TKeyVerifier that puts an unknown
 * server key to the active question hook, or keeps the reason it refused. The SSH layer's log
 * lines go to the program's global log at the matching level.
 */
#include "db/SSHConnection.h"

#include "app/App.h"
#include "app/Log.h"
#include "app/Settings.h"
#include "platform/core/Exception.h"
#include "platform/ssh/KnownHostsStore.h"
#include "platform/ssh/SshClient.h"
#include "platform/ssh/SshHostKey.h"

namespace {

const QString BindErrorMessage =
    QStringLiteral("Can not use SSH tunneling: bind listen port error.");

// The SSH level's numeric value indexes this table, so the four entries must follow that enum's
// order.
TLogLevel ToLogLevel(TSshLogLevel level) {
  static const TLogLevel levels[] = {TLogLevel::Debug, TLogLevel::Info, TLogLevel::Warn,
                                     TLogLevel::Error};
  return levels[int(level)];
}

QString ServerAddress(const TSshHostKeyInfo &key) {
  return QStringLiteral("%1:%2").arg(key.Host).arg(key.Port);
}

} // namespace

// Puts an unknown server key to the question hook; with no hook there is
// nobody to ask, and the refusal says how to get the key accepted.
class TSSHConnection::TKeyVerifier final : public ISshHostKeyVerifier {
public:
  TKeyVerifier(TSSHHostKeyQuestion question, const TKnownHostsStore &store)
      : Question(std::move(question)), Store(store) {}

  // With a hook, the user's answer decides. Without one, the refusal text is kept so that
  // ConnectClient can raise it in place of the client's own error.
  bool ConfirmHostKey(const TSshHostKeyInfo &key) override {
    if (Question)
      return Question(HostKeyQuestionText(key));
    Refusal = QStringLiteral("The SSH server %1 is not known yet: its %2 key has the MD5 "
                             "fingerprint %3. A run without windows cannot ask whether to trust "
                             "it, so the connection was refused. Log on through the SSH tunnel "
                             "once in the windowed program and accept the key, or add the key to "
                             "%4.")
                  .arg(ServerAddress(key), key.KeyType, key.Md5Fingerprint, Store.FileName());
    return false;
  }

  QString Refusal;

private:
  TSSHHostKeyQuestion Question;
  const TKnownHostsStore &Store;
};

TSSHConnection::TSSHConnection() : TSSHConnection(KeyStorageFileName()) {}

TSSHConnection::TSSHConnection(const QString &keyStorageFile)
    : Client(std::make_unique<TSshClient>()),
      FKeyStorage(std::make_unique<TKnownHostsStore>(keyStorageFile)) {
  // Every message of this client goes to the global log, so connection problems show up there
  // without further wiring.
  Client->SetLogSink([](TSshLogLevel level, const QString &message) {
    TLog::Global().Log(ToLogLevel(level), message);
  });
}

TSSHConnection::~TSSHConnection() {
  // Closing here means the session and its forwarding never outlive the connection object.
  CloseTunnel();
}

TSSHHostKeyQuestion &TSSHConnection::WindowHostKeyQuestion() {
  // A function-local static shared by every connection; it stays empty until the window layer
  // assigns it.
  static TSSHHostKeyQuestion question;
  return question;
}

QString TSSHConnection::HostKeyQuestionText(const TSshHostKeyInfo &key) {
  return QStringLiteral("The authenticity of server can not be verified.\r\n"
                        "Fingerprint for the key received from server: %1.\r\n"
                        "Key length: %2 bits.\r\n"
                        "Are you sure you want to continue connecting?")
      .arg(key.Md5Fingerprint)
      .arg(key.Bits);
}

QString TSSHConnection::KeyStorageFileName() {
  return GetAppConfigFolder() + QStringLiteral("ssh_known_hosts");
}

void TSSHConnection::OpenTunnel() {
  if (!SessionReusable()) {
    // A stale session is closed first, so Connect never runs on a client that still holds the old
    // session.
    CloseTunnel();
    ConnectClient();
  }
  // A reused session may still have lost its forwarding, so the forwarding is reopened on its own,
  // without reconnecting.
  if (!Client->IsForwarding())
    OpenForwarding();
}

void TSSHConnection::CloseTunnel() {
  // A Port of 0 marks that no session was made, so only a real close is logged.
  if (OpenedWith.Port != 0)
    TLog::Global().Debug(QStringLiteral("SSH tunnel closed."));
  Client->Disconnect();
  // Reset so that SessionReusable fails until the next successful connect.
  OpenedWith = {};
}

bool TSSHConnection::IsConnected() const {
  return Client->IsForwarding() && Client->IsConnected();
}

TSSHConnection::TOpenedWith TSSHConnection::Requested() const {
  // The host is trimmed, so a host typed with surrounding spaces compares equal to the session
  // made for it. The password is compared too, so changing it forces a new session.
  return {FHost.trimmed(), FPort, FUserName, FPassword, FDestPort};
}

// A session made for other settings, or one the server has dropped, would
// carry the logon somewhere the user did not ask for, or nowhere.
bool TSSHConnection::SessionReusable() const {
  // The Port check stops a never-opened, all-default OpenedWith from matching settings that are
  // themselves still empty.
  return OpenedWith.Port != 0 && OpenedWith == Requested() && Client->IsConnected();
}

void TSSHConnection::ConnectClient() {
  const TOpenedWith requested = Requested();
  TSshConnectParams params;
  params.Host = requested.Host;
  params.Port = requested.Port;
  params.UserName = requested.UserName;
  params.Password = requested.Password;
  params.ConnectTimeoutMs = ConnectTimeoutMs;
  // The verifier lives only for this Connect call and holds a reference to the store, which
  // outlives it.
  TKeyVerifier verifier(ActiveHostKeyQuestion(), *FKeyStorage);
  try {
    Client->Connect(params, *FKeyStorage, &verifier);
  } catch (const EQuenbyError &) {
    // A refusal recorded by the verifier explains the failure better than the client's generic
    // error, so it replaces that error. Any other failure is rethrown as it was.
    if (!verifier.Refusal.isEmpty())
      throw EQuenbyError(verifier.Refusal);
    throw;
  }
  // Set only after Connect succeeded, so a failed connect leaves OpenedWith empty as CloseTunnel
  // left it.
  OpenedWith = requested;
  TLog::Global().Debug(QStringLiteral("SSH connected to %1:%2 as %3.")
                           .arg(params.Host)
                           .arg(params.Port)
                           .arg(params.UserName));
}

// The database is reached on the SSH server's host, as that server resolves
// its name. A port that cannot be had is passed over; a session lost on the
// way is reported as such, not as a port problem.
void TSSHConnection::OpenForwarding() {
  // Stops as soon as a forwarding is open. Starting from 4217 with two ports taken, it tries 4217,
  // 4218 and then 4219.
  for (int attempt = 0; attempt < ForwardingAttempts && !Client->IsForwarding(); ++attempt) {
    try {
      Client->OpenForwarding(FLocalPort, OpenedWith.Host, OpenedWith.DestPort, ChannelTimeoutMs);
    } catch (const EQuenbyError &error) {
      // A dropped session makes any further port pointless, so its error goes out unchanged.
      if (!Client->IsConnected())
        throw;
      TLog::Global().Debug(error.Message());
      // The port only ever rises, so later tunnels of this object start from the last port that
      // was refused.
      NextLocalPort();
    }
  }
  if (!Client->IsForwarding())
    throw EQuenbyError(BindErrorMessage);
  TLog::Global().Debug(QStringLiteral("SSH tunnel 127.0.0.1:%1 -> %2:%3 open.")
                           .arg(FLocalPort)
                           .arg(OpenedWith.Host)
                           .arg(OpenedWith.DestPort));
}

TSSHHostKeyQuestion TSSHConnection::ActiveHostKeyQuestion() const {
  // The hook set on this tunnel wins. Next comes the window hook, and only in a windowed run;
  // otherwise an empty hook makes the verifier refuse.
  if (FHostKeyQuestion)
    return FHostKeyQuestion;
  return TApp::IsGui() ? WindowHostKeyQuestion() : TSSHHostKeyQuestion();
}

std::unique_ptr<ISSHTunnel> CreateSSHConnection() {
  return std::make_unique<TSSHConnection>();
}
