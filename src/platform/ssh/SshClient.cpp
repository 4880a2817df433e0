/*
 * Drives one libssh session through a fixed order in Connect: check the parameters, set the
 * options, open the connection, verify the host key, log on with a password, then register the
 * session with an event for later polling. Every step throws EQuenbyError. Until the last step
 * succeeds, the session is held in a local owning pointer, so a failure leaves the members empty.
 * The store's file is also libssh's only known_hosts, and the key types it holds decide which host
 * key algorithms are offered first. Once connected, one TSshTunnel at a time can be built over the
 * session and event, and Disconnect removes it before it releases them.
 */
#include "platform/ssh/SshClient.h"

#include "platform/core/Exception.h"
#include "platform/ssh/KnownHostsStore.h"
#include "platform/ssh/SshHandles.h"
#include "platform/ssh/SshHostKey.h"

#include <QFileInfo>

namespace {

// Host key types as known_hosts names them, and the algorithms that show them.
const struct {
  const char *keyType;
  const char *algorithms;
} HostKeyAlgorithmsByType[] = {
    {"ssh-ed25519", "ssh-ed25519"},
    {"ecdsa-sha2-nistp521", "ecdsa-sha2-nistp521"},
    {"ecdsa-sha2-nistp384", "ecdsa-sha2-nistp384"},
    {"ecdsa-sha2-nistp256", "ecdsa-sha2-nistp256"},
    {"ssh-rsa", "rsa-sha2-512,rsa-sha2-256"},
};

QString Address(const TSshConnectParams &params) {
  return QStringLiteral("%1:%2").arg(params.Host).arg(params.Port);
}

QString LastError(ssh_session session) {
  return QString::fromUtf8(ssh_get_error(session));
}

// With no explicit list, the algorithms for key types already stored move to the front, and table
// order is kept within each group. Example: a store holding only ssh-rsa gives
// "rsa-sha2-512,rsa-sha2-256,ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256".
QString HostKeyAlgorithms(const TSshConnectParams &params, const TKnownHostsStore &store) {
  if (!params.HostKeyAlgorithms.isEmpty())
    return params.HostKeyAlgorithms;
  QStringList known, others;
  const QStringList storedTypes = store.KnownKeyTypes(params.Host, params.Port);
  for (const auto &entry : HostKeyAlgorithmsByType)
    (storedTypes.contains(QLatin1String(entry.keyType)) ? known : others)
        .append(QLatin1String(entry.algorithms));
  return (known + others).join(u',');
}

// what only names the option in the error message.
void SetOption(ssh_session session, ssh_options_e option, const void *value, const char *what) {
  if (ssh_options_set(session, option, value) != SSH_OK)
    throw EQuenbyError(
        QStringLiteral("Cannot set the SSH option %1: %2").arg(what, LastError(session)));
}

// Runs on the trimmed host, so a host made only of spaces counts as missing.
void CheckParams(const TSshConnectParams &params) {
  if (params.Host.isEmpty())
    throw EQuenbyError(QStringLiteral("No SSH server was given."));
  if (params.Port <= 0 || params.Port > 65535)
    throw EQuenbyError(QStringLiteral("%1 is not a valid SSH port.").arg(params.Port));
  if (params.UserName.isEmpty())
    throw EQuenbyError(QStringLiteral("No SSH user name was given."));
}

// Nothing is read from ~/.ssh or /etc/ssh: no configuration files, and the
// known_hosts files libssh would consult are the caller's store.
void SetOptions(ssh_session session, const TSshConnectParams &params,
                const TKnownHostsStore &store) {
  // These byte arrays live until every SetOption below has run, because each option is handed a
  // pointer into them.
  const QByteArray host = params.Host.toUtf8();
  const QByteArray user = params.UserName.toUtf8();
  const QByteArray storeFile = QFileInfo(store.FileName()).absoluteFilePath().toUtf8();
  const QByteArray storeFolder = QFileInfo(store.FileName()).absolutePath().toUtf8();
  const QByteArray algorithms = HostKeyAlgorithms(params, store).toLatin1();
  const int port = params.Port;
  // The millisecond timeout is split into seconds and microseconds, with at least 1 ms. Example:
  // 2500 gives 2 s and 500000 µs, 15000 gives 15 s and 0 µs, and 0 gives 0 s and 1000 µs.
  const long timeoutSeconds = std::max(params.ConnectTimeoutMs, 1) / 1000;
  const long timeoutMicroseconds = (std::max(params.ConnectTimeoutMs, 1) % 1000) * 1000L;
  const bool processConfig = false;
  const int noDelay = 1;

  SetOption(session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig, "ProcessConfig");
  SetOption(session, SSH_OPTIONS_HOST, host.constData(), "Host");
  SetOption(session, SSH_OPTIONS_PORT, &port, "Port");
  SetOption(session, SSH_OPTIONS_USER, user.constData(), "User");
  SetOption(session, SSH_OPTIONS_TIMEOUT, &timeoutSeconds, "Timeout");
  SetOption(session, SSH_OPTIONS_TIMEOUT_USEC, &timeoutMicroseconds, "Timeout");
  SetOption(session, SSH_OPTIONS_SSH_DIR, storeFolder.constData(), "SshDir");
  SetOption(session, SSH_OPTIONS_KNOWNHOSTS, storeFile.constData(), "KnownHosts");
  SetOption(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, storeFile.constData(), "GlobalKnownHosts");
  SetOption(session, SSH_OPTIONS_HOSTKEYS, algorithms.constData(), "HostKeys");
  SetOption(session, SSH_OPTIONS_NODELAY, &noDelay, "NoDelay");
}

// Returns the key in SSH wire format, the same form that the store compares and that
// SshKeyTypeName, SshKeyBits and SshMd5Fingerprint parse.
QByteArray ServerKeyBlob(ssh_session session) {
  ssh_key rawKey = nullptr;
  if (ssh_get_server_publickey(session, &rawKey) != SSH_OK)
    throw EQuenbyError(
        QStringLiteral("The SSH server sent no usable host key: %1").arg(LastError(session)));
  // The owning pointer frees the key on both the normal return and the export failure.
  const TSshKeyPtr key(rawKey);
  char *base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key.get(), &base64) != SSH_OK)
    throw EQuenbyError(QStringLiteral("The SSH server's host key cannot be read."));
  const QByteArray blob = QByteArray::fromBase64(base64);
  // libssh allocated the base64 text, so it is released with libssh's own free call once it has
  // been decoded.
  ssh_string_free_char(base64);
  return blob;
}

// A known key returns at once. A changed key is reported to the verifier and always refused. An
// unknown key is stored only when a verifier exists and confirms it.
void VerifyHostKey(ssh_session session, const TSshConnectParams &params,
                   const TKnownHostsStore &store, ISshHostKeyVerifier *verifier) {
  const QByteArray blob = ServerKeyBlob(session);
  const THostKeyMatch match = store.Check(params.Host, params.Port, blob);
  if (match == THostKeyMatch::Known)
    return;
  TSshHostKeyInfo info;
  info.Host = params.Host;
  info.Port = params.Port;
  // These parsers throw on a malformed blob, and that ends the connection attempt.
  info.KeyType = SshKeyTypeName(blob);
  info.Bits = SshKeyBits(blob);
  info.Md5Fingerprint = SshMd5Fingerprint(blob);
  if (match == THostKeyMatch::Changed) {
    info.State = TSshHostKeyState::Changed;
    if (verifier)
      verifier->HostKeyRefused(info);
    throw EQuenbyError(
        QStringLiteral("The host key of the SSH server %1 has changed: it sent a %2 key with the "
                       "fingerprint %3, which is not the key stored for it in %4. The connection "
                       "was refused, since another machine may be posing as the server. If the "
                       "key was changed on purpose, remove the server's line from that file.")
            .arg(Address(params), info.KeyType, info.Md5Fingerprint, store.FileName()));
  }
  // With no verifier, an unknown key cannot be confirmed, so it is refused.
  if (!verifier || !verifier->ConfirmHostKey(info))
    throw EQuenbyError(
        QStringLiteral("The host key of the SSH server %1 is not known and was not accepted.")
            .arg(Address(params)));
  // Connect calls this before Authenticate, so an accepted key stays in the store even if the
  // logon then fails.
  store.Add(params.Host, params.Port, blob);
}

void Authenticate(ssh_session session, const TSshConnectParams &params) {
  const int rc = ssh_userauth_password(session, nullptr, params.Password.toUtf8().constData());
  if (rc == SSH_AUTH_SUCCESS)
    return;
  if (rc == SSH_AUTH_ERROR)
    throw EQuenbyError(
        QStringLiteral("SSH logon to %1 failed: %2").arg(Address(params), LastError(session)));
  if (rc == SSH_AUTH_PARTIAL)
    throw EQuenbyError(QStringLiteral("The SSH server %1 asks for more than a password to log on, "
                                      "which is not supported.")
                           .arg(Address(params)));
  // The remaining result is a denial. After a denied attempt, the list of methods the server
  // offers tells a server without password logons apart from wrong credentials.
  if (!(ssh_userauth_list(session, nullptr) & SSH_AUTH_METHOD_PASSWORD))
    throw EQuenbyError(
        QStringLiteral("The SSH server %1 does not accept password logons.").arg(Address(params)));
  throw EQuenbyError(
      QStringLiteral("SSH logon to %1 as \"%2\" failed: wrong user name or password.")
          .arg(Address(params), params.UserName));
}

} // namespace

// These forwarders keep libssh out of SshClient.h, which only forward-declares the handle structs.
void TSshClient::TSessionDeleter::operator()(ssh_session_struct *session) const {
  TSshSessionDeleter()(session);
}

void TSshClient::TEventDeleter::operator()(ssh_event_struct *event) const {
  TSshEventDeleter()(event);
}

TSshClient::TSshClient() = default;

// Goes through Disconnect so the tunnel is gone before the session and event it was handed are
// freed.
TSshClient::~TSshClient() {
  Disconnect();
}

void TSshClient::Connect(const TSshConnectParams &requested, const TKnownHostsStore &store,
                         ISshHostKeyVerifier *verifier) {
  // Runs before any check, so a failed Connect leaves no earlier session behind either.
  Disconnect();
  TSshConnectParams params = requested;
  params.Host = params.Host.trimmed();
  CheckParams(params);
  // The session stays local until every step has passed; a throw frees it through the deleter,
  // which disconnects and then frees.
  TSshSessionPtr session(ssh_new());
  if (!session)
    throw EQuenbyError(QStringLiteral("Cannot create an SSH session."));
  SetOptions(session.get(), params, store);
  if (ssh_connect(session.get()) != SSH_OK)
    throw EQuenbyError(QStringLiteral("Cannot connect to the SSH server %1: %2")
                           .arg(Address(params), LastError(session.get())));
  VerifyHostKey(session.get(), params, store, verifier);
  Authenticate(session.get(), params);

  // Adding the session to an event lets IsConnected poll it without blocking.
  TSshEventPtr event(ssh_event_new());
  if (!event || ssh_event_add_session(event.get(), session.get()) != SSH_OK)
    throw EQuenbyError(QStringLiteral("Cannot watch the SSH session to %1.").arg(Address(params)));
  // The members are assigned only here, after everything has succeeded.
  FParams = params;
  FSession.reset(session.release());
  FEvent.reset(event.release());
}

void TSshClient::Disconnect() {
  // The tunnel goes first because it was handed raw pointers to the session and event released
  // below.
  FTunnel.reset();
  // The session is taken off the event before either is freed.
  if (FEvent && FSession)
    ssh_event_remove_session(FEvent.get(), FSession.get());
  FEvent.reset();
  FSession.reset();
}

bool TSshClient::IsConnected() {
  if (!FSession)
    return false;
  // While a forwarding is open, the tunnel, which was handed this session and event, answers
  // instead of polling here.
  if (FTunnel)
    return FTunnel->IsSessionAlive();
  // A zero-timeout poll reads pending traffic, so a closed connection shows up in the session
  // status.
  ssh_event_dopoll(FEvent.get(), 0);
  return SshSessionAlive(FSession.get());
}

void TSshClient::OpenForwarding(int localPort, const QString &destHost, int destPort,
                                int channelOpenTimeoutMs) {
  // Only one forwarding at a time; the second one fails here without touching the first.
  if (FTunnel)
    throw EQuenbyError(QStringLiteral("A port forwarding is already open on 127.0.0.1:%1.")
                           .arg(FTunnel->LocalPort()));
  if (!IsConnected())
    throw EQuenbyError(QStringLiteral("Cannot forward a port: not connected to an SSH server."));
  // The log sink is copied now, so a later SetLogSink does not reach this tunnel. If the
  // constructor throws, FTunnel stays empty and the session stays connected.
  FTunnel = std::make_unique<TSshTunnel>(FSession.get(), FEvent.get(), localPort, destHost,
                                         destPort, channelOpenTimeoutMs, FLogSink);
}

void TSshClient::CloseForwarding() {
  FTunnel.reset();
}

// 0 stands for "no forwarding open".
int TSshClient::ForwardingPort() const {
  return FTunnel ? FTunnel->LocalPort() : 0;
}

TSshForwardingStats TSshClient::ForwardingStats() const {
  return FTunnel ? FTunnel->Stats() : TSshForwardingStats();
}
