#pragma once
// What the logon object and the logon dialog need of the SSH tunnel: the
// settings a logon option puts into it, the database port to forward to, and
// opening and closing the forwarding. TSSHConnection is the program's tunnel.

#include "db/SSHTunnelSettings.h"

#include <memory>

class ISSHTunnel : public ISSHTunnelSettings {
public:
  // The database port on the SSH server's host that the forwarding reaches.
  virtual void SetDestPort(int port) = 0;
  // Connects to the SSH server and opens the local forwarding; raises
  // EQuenbyError on failure.
  virtual void OpenTunnel() = 0;
  // Harmless when nothing is open.
  virtual void CloseTunnel() = 0;
  // Whether the forwarding is open.
  virtual bool IsConnected() const = 0;
  // The local port the forwarding listens on (127.0.0.1), valid after OpenTunnel.
  virtual int LocalPort() const = 0;
};

// The program's tunnel object, closed. One per logon object.
std::unique_ptr<ISSHTunnel> CreateSSHConnection();
