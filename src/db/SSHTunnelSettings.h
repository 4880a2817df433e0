#pragma once
// What a logon option needs of the SSH tunnel object: a place to put the SSH
// server's address and credentials before the tunnel opens. The tunnel
// (TSSHConnection) implements it; the logon options know nothing more of it.

#include <QString>

class ISSHTunnelSettings {
public:
  virtual ~ISSHTunnelSettings() = default;

  virtual void SetHost(const QString &host) = 0;
  virtual void SetPort(int port) = 0;
  virtual void SetUserName(const QString &userName) = 0;
  virtual void SetPassword(const QString &password) = 0;
};
