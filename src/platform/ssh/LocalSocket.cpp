/*
 * Owns and closes file descriptors, and opens the loopback listener that a port forwarding accepts
 * its local connections on. BoundPort reads back the port the kernel picked when 0 was asked for.
 */
#include "platform/ssh/LocalSocket.h"

#include "platform/core/Exception.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

QString ErrnoText(int error) {
  return QString::fromStdString(std::generic_category().message(error));
}

// Closing and then storing -1 means a second Reset, or the destructor of a moved-from TFd, does
// nothing.
void TFd::Reset() {
  if (FFd >= 0)
    ::close(FFd);
  FFd = -1;
}

TFd ListenOnLoopback(int port) {
  if (port < 0 || port > 65535)
    throw EQuenbyError(QStringLiteral("%1 is not a valid local port.").arg(port));
  // SOCK_NONBLOCK makes accept return EAGAIN instead of waiting, and SOCK_CLOEXEC keeps the socket
  // out of child processes.
  TFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.Get() < 0)
    throw EQuenbyError(
        QStringLiteral("Cannot listen on 127.0.0.1:%1: %2.").arg(port).arg(ErrnoText(errno)));
  // Lets a new tunnel take the port at once while connections of a closed one
  // linger in TIME_WAIT; a port another socket listens on still fails.
  const int one = 1;
  ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(quint16(port));
  // INADDR_LOOPBACK makes the listener reachable only from this machine; the port and the address
  // both go in network byte order.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // When bind or listen fails, the throw unwinds fd, and its destructor closes the socket.
  if (::bind(fd.Get(), reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 ||
      ::listen(fd.Get(), SOMAXCONN) < 0)
    throw EQuenbyError(
        QStringLiteral("Cannot listen on 127.0.0.1:%1: %2.").arg(port).arg(ErrnoText(errno)));
  return fd;
}

// After ListenOnLoopback(0), this is how the caller learns which free port the kernel chose.
int BoundPort(const TFd &fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  ::getsockname(fd.Get(), reinterpret_cast<sockaddr *>(&address), &length);
  return ntohs(address.sin_port);
}
