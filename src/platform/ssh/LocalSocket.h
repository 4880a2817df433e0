#pragma once
// The plain sockets of a port forwarding: an owned file descriptor and the
// listening socket on 127.0.0.1 that the local connections come in through.

#include <QString>

class TFd {
public:
  TFd() = default;
  explicit TFd(int fd) : FFd(fd) {}
  ~TFd() { Reset(); }
  TFd(TFd &&other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  TFd &operator=(TFd &&other) noexcept {
    if (this != &other) {
      Reset();
      FFd = other.FFd;
      other.FFd = -1;
    }
    return *this;
  }
  int Get() const { return FFd; }
  void Reset();

private:
  int FFd = -1;
};

QString ErrnoText(int error);

// A non-blocking socket listening on 127.0.0.1:port (0 picks a free port).
// Throws EQuenbyError when the port cannot be had.
TFd ListenOnLoopback(int port);

// The port a listening socket was bound to.
int BoundPort(const TFd &fd);
