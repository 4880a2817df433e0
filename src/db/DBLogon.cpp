/*
 * Logs on for one database type. The constructor takes the connection and the logon option from
 * the object factory. Each logon path loads the option, copies its settings into the connection
 * and the SSH tunnel, opens the tunnel if needed, connects, and then runs the option's
 * AfterConnect. Failures from the connection or the tunnel are raised again as EQuenbyError, with
 * a prefix that names the database and with the SQL state kept. A tunnelled connection is pointed
 * at the loopback address, and a password is taken from the password file for the server that was
 * really named.
 */
#include "db/DBLogon.h"

#include "db/DBConnection.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "db/LogonFormIntf.h"
#include "db/PgPassFile.h"
#include "db/SSHTunnelIntf.h"
#include "platform/core/Exception.h"

namespace {

const QString TunnelServer = QStringLiteral("127.0.0.1");

// An EQuenbyError keeps its own message; any other exception gives its what() text, read as UTF-8.
QString MessageOf(const std::exception &e) {
  if (const auto *error = dynamic_cast<const EQuenbyError *>(&e))
    return error->Message();
  return QString::fromUtf8(e.what());
}

// libpq finds a password file's line by the host and port it connects to,
// which through the tunnel are 127.0.0.1 and the tunnel's local port; the
// line for the server the logon names (or the SSH host, where the tunnel
// reaches the database) is looked up here instead, when libpq would look.
void TakeTunnelledPassword(TDBConnection &connection, const TDBLogonOption &option,
                           const QString &server, int port) {
  // Nothing is read when a password is already set or PGPASSWORD is non-empty.
  if (!connection.Password().isEmpty() || !qEnvironmentVariableIsEmpty("PGPASSWORD"))
    return;
  TPgPassKey key;
  key.Hosts = QStringList{server, option.SSHOption.SSHHost.trimmed()};
  // A port of 0 leaves the key's port text empty.
  key.Port = port == 0 ? QString() : QString::number(port);
  key.Database = connection.Database();
  // An empty user name falls back to PGUSER, the user libpq itself would use.
  key.Username =
      connection.Username().isEmpty() ? qEnvironmentVariable("PGUSER") : connection.Username();
  if (const std::optional<QString> password = ReadPgPassPassword(PgPassFileName(), key))
    connection.SetPassword(*password);
}

// Only EQuenbyError carries a SQL state; any other exception gives an empty one.
QString SqlStateOf(const std::exception &e) {
  if (const auto *error = dynamic_cast<const EQuenbyError *>(&e))
    return error->SqlState();
  return QString();
}

} // namespace

TDBLogon::TDBLogon(const QString &dbType)
    : FDBType(dbType), FConnection(TDBObjectFactory::CreateConnection(dbType)),
      FSSHConnection(CreateSSHConnection()),
      FLogonOption(TDBObjectFactory::CreateLogonOption(dbType)) {}

TDBLogon::~TDBLogon() {
  // The dialog borrows the option, the tunnel and the connection.
  FLogonForm.reset();
  FLogonOption.reset();
  // An exception escaping a destructor would end the program through std::terminate, so every
  // failure of CloseTunnel is swallowed here.
  try {
    FSSHConnection->CloseTunnel();
  } catch (...) {
    // Nothing is left to report to while the run ends.
  }
  FSSHConnection.reset();
  FConnection.reset();
}

TDBLogonOption &TDBLogon::Option() const {
  // CreateLogonOption returns null for every type but "PostgreSQL", so each logon path of another
  // type stops here with this error.
  if (!FLogonOption)
    throw EQuenbyError(QStringLiteral("Database type %1 is not supported.").arg(FDBType));
  return *FLogonOption;
}

IDBLogonForm &TDBLogon::LogonForm() {
  // The tunnel and the option are handed to the form only when it is created; ShowLogonForm sets
  // the connection on every call.
  if (!FLogonForm) {
    FLogonForm = TDBObjectFactory::CreateLogonForm(FDBType);
    if (!FLogonForm)
      throw EQuenbyError(
          QStringLiteral("There is no logon dialog for database type %1 in this run.")
              .arg(FDBType));
    FLogonForm->SetSSHConnection(FSSHConnection.get());
    FLogonForm->SetDBLogonOption(FLogonOption.get());
  }
  return *FLogonForm;
}

bool TDBLogon::ConnectWithPrefix(const QString &prefix) {
  try {
    FConnection->Connect();
  } catch (const std::exception &e) {
    // For example, a database "sales" failing with "timeout" under the INI prefix gives "Can not
    // via ini login database sales. timeout".
    throw EQuenbyError(prefix + FConnection->Database() + QStringLiteral(". ") + MessageOf(e),
                       SqlStateOf(e));
  }
  // The result is read before AfterConnect, so it reports the connect itself; AfterConnect still
  // runs when the connection did not open.
  const bool connected = FConnection->Connected();
  Option().AfterConnect(*FConnection);
  return connected;
}

void OpenTunnelForConnection(TDBConnection &connection, ISSHTunnel &tunnel,
                             const TDBLogonOption &option) {
  // Server and port are saved before the connection is redirected, because the password lookup
  // needs the names the logon gave, not the tunnel's end.
  const QString server = connection.Server();
  const int port = connection.Port();
  tunnel.SetDestPort(port);
  tunnel.OpenTunnel();
  // The connection is redirected only after OpenTunnel returns, so a tunnel that fails leaves the
  // server and port as they were.
  connection.SetServer(TunnelServer);
  connection.SetPort(tunnel.LocalPort());
  TakeTunnelledPassword(connection, option, server, port);
}

void TDBLogon::OpenTunnelForIni() {
  try {
    OpenTunnelForConnection(*FConnection, *FSSHConnection, Option());
  } catch (const std::exception &e) {
    // Tunnel failures get the "At SSH connect:" part, which sets them apart from connect failures.
    throw EQuenbyError(QStringLiteral("Can not via ini login database ") + FConnection->Database() +
                       QStringLiteral(". At SSH connect: ") + MessageOf(e));
  }
}

bool TDBLogon::LogonFromIni(const QString &fileName, const QString &section) {
  TDBLogonOption &option = Option();
  // The order matters: the settings are loaded first and then applied, so the tunnel opens with
  // the loaded SSH settings and takes its destination port from the port just applied.
  option.LoadFromIni(fileName, section);
  option.ApplyTo(*FConnection, *FSSHConnection);
  if (option.UseSSH)
    OpenTunnelForIni();
  return ConnectWithPrefix(QStringLiteral("Can not via ini login database "));
}

bool TDBLogon::LogonFromParams(const TNameValueList &params) {
  TDBLogonOption &option = Option();
  option.LoadFromParams(params);
  option.ApplyTo(*FConnection, *FSSHConnection);
  // No tunnel is opened here, even when the parameters set UseSSH.
  return ConnectWithPrefix(QStringLiteral("Can not via cmd login database "));
}

bool TDBLogon::ShowLogonForm() {
  IDBLogonForm &form = LogonForm();
  form.SetConnection(FConnection.get());
  form.SetFormUseMode(fumSingleLogon);
  // A form that is already visible is brought forward rather than shown modally a second time.
  if (form.IsShowing())
    form.BringToFront();
  else
    form.ShowModal();
  const bool connected = FConnection->Connected();
  Option().AfterConnect(*FConnection);
  return connected;
}

void TDBLogon::Logoff() {
  // The connection is closed before the tunnel because it may run through it.
  FConnection->Disconnect();
  FSSHConnection->CloseTunnel();
}

bool TDBLogon::IsConnected() const {
  return FConnection->Connected();
}

void TDBLogon::SwitchDatabase(const QString &name) {
  // For every other provider the name is ignored without an error.
  if (FConnection->ProviderName() == QLatin1String("MySQL"))
    FConnection->SetDatabase(name);
}
