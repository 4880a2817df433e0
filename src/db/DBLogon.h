#pragma once
// The logon object of one database type: it owns the one connection of the
// run, the SSH tunnel object, the logon option and (in a windowed run) the
// logon dialog, and logs on from an INI section, from command-line arguments
// or through the dialog.

#include <QString>
#include <memory>

class IDBLogonForm;
class ISSHTunnel;
class TDBConnection;
class TDBLogonOption;
class TNameValueList;

// Opens the tunnel to the connection's port and points the connection at
// the tunnel's end on 127.0.0.1. A connection without a password then takes
// the password file's line for the server and port it named (or the SSH
// host), unless PGPASSWORD is set: libpq would look the file up by the
// tunnel's end, where no such line matches. Raises what the tunnel raises.
void OpenTunnelForConnection(TDBConnection &connection, ISSHTunnel &tunnel,
                             const TDBLogonOption &option);

class TDBLogon {
public:
  // Builds the closed connection, the tunnel object and the logon option of
  // the type. The dialog is made only when it is first shown, so a run
  // without windows never creates one.
  explicit TDBLogon(const QString &dbType);
  // Frees the dialog and the option, closes and frees the tunnel, then frees
  // the connection (which closes it).
  ~TDBLogon();
  TDBLogon(const TDBLogon &) = delete;
  TDBLogon &operator=(const TDBLogon &) = delete;

  const QString &DBType() const { return FDBType; }
  TDBConnection &Connection() const { return *FConnection; }
  ISSHTunnel &SSHConnection() const { return *FSSHConnection; }
  // Null for a type without logon settings.
  TDBLogonOption *LogonOption() const { return FLogonOption.get(); }

  // Log on from a logon section of an INI file (a task file's "SourceDB"),
  // through the SSH tunnel when the section says so. True when connected.
  // Failures raise "Can not via ini login database <database>. ..." with the
  // cause; the connection stays closed.
  bool LogonFromIni(const QString &fileName, const QString &section);
  // Log on from command-line arguments, never through the tunnel. Failures
  // raise "Can not via cmd login database <database>. <cause>".
  bool LogonFromParams(const TNameValueList &params);
  // Log on through the dialog; true when connected once it closes. Raises
  // when this run has no logon dialog (no window layer).
  bool ShowLogonForm();

  // Closes the connection, then the tunnel. Harmless when both are closed.
  void Logoff();
  bool IsConnected() const;
  // Only a MySQL connection changes its database; others stay as they are.
  void SwitchDatabase(const QString &name);

private:
  TDBLogonOption &Option() const;
  IDBLogonForm &LogonForm();
  void OpenTunnelForIni();
  bool ConnectWithPrefix(const QString &prefix);

  QString FDBType;
  std::unique_ptr<TDBConnection> FConnection;
  std::unique_ptr<ISSHTunnel> FSSHConnection;
  std::unique_ptr<TDBLogonOption> FLogonOption;
  std::unique_ptr<IDBLogonForm> FLogonForm;
};
