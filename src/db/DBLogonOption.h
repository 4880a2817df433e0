#pragma once
// The logon settings of a database reached through a connection object:
// Unicode and SSH tunnel settings, the transfer into the connection and the
// tunnel, and the recent-connection list that remembers past logons, each
// with a logon-option file of its own.

#include "db/LogonOption.h"
#include "db/SSHConnectionOption.h"
#include "db/StoreInfoDesc.h"
#include "db/StoreInfoMRUList.h"

#include <QDateTime>
#include <QStringList>
#include <memory>

class ISSHTunnelSettings;
class TDBConnection;

class TDBLogonOption : public TLogonOption {
public:
  ~TDBLogonOption() override;

  // Scratch entry used while the recent list is read and extended.
  TStoreInfoDesc RecentEntry;
  // The recent-connection list; null until OpenRecentList.
  std::unique_ptr<TStoreInfoMRUList> RecentList;
  // The connection's "UseUnicode" option: "True"/"False" after an INI read or
  // the dialog, the lower-cased argument after a command-line read, empty
  // when never set.
  QString UseUnicode;
  bool UseSSH = false;
  TSSHConnectionOption SSHOption;

  void ReadIni(const TIniFile &ini, const QString &section) override;
  void WriteIni(TIniFile &ini, const QString &section) override;

  // Sets the connection's user, password, server, database, port and
  // provider options. Opens nothing.
  virtual void ApplyToConnection(TDBConnection &connection) = 0;
  virtual QString GetDBType() const = 0;
  // Copies the SSH settings into the tunnel, then the database settings into
  // the connection. Opens nothing.
  virtual void ApplyTo(TDBConnection &connection, ISSHTunnelSettings &tunnel);
  // Runs after each logon on the open connection; never raises.
  virtual void AfterConnect(TDBConnection &connection);
  // The connection's display text: the description of recent entries.
  virtual QString GetConnectionText(const TDBConnection &connection) const;

  // "DBType: <type>, UseSSH: -1|0, UseUnicode: <text>"; holds no password.
  QString GetDescription() const override;

  // The short type name ("Postgres"): names the recent list, the logon-option
  // files and their INI section.
  QString ShortDBType() const;
  // Opens the list "<short name>" (or "<role>_<short name>"), lower-cased,
  // with room for 20 entries, replacing a list opened before.
  void OpenRecentList(const QString &role);
  // The descriptions of the recent entries, newest first.
  void FillRecentCombo(QStringList &items) const;
  // Loads the logon-option file of the entry with that description; an
  // unknown description loads all defaults.
  void LoadRecent(const QString &description);
  // Writes the settings to a new logon-option file in the configuration
  // folder and puts it at the top of the recent list (opened when needed).
  void SaveToRecent(const QString &description);

  static constexpr int RecentCapacity = 20;

protected:
  TDBLogonOption() = default;

private:
  QString NewRecentFileName(const QDateTime &now) const;
};
