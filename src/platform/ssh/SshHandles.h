#pragma once
// Owning pointers for libssh handles, for the SSH layer's own sources only.

#include <libssh/libssh.h>
#include <memory>

struct TSshSessionDeleter {
  void operator()(ssh_session session) const {
    ssh_disconnect(session);
    ssh_free(session);
  }
};
struct TSshEventDeleter {
  void operator()(ssh_event event) const { ssh_event_free(event); }
};
struct TSshChannelDeleter {
  void operator()(ssh_channel channel) const { ssh_channel_free(channel); }
};
struct TSshKeyDeleter {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};

using TSshSessionPtr = std::unique_ptr<ssh_session_struct, TSshSessionDeleter>;
using TSshEventPtr = std::unique_ptr<ssh_event_struct, TSshEventDeleter>;
using TSshChannelPtr = std::unique_ptr<ssh_channel_struct, TSshChannelDeleter>;
using TSshKeyPtr = std::unique_ptr<ssh_key_struct, TSshKeyDeleter>;

// A session whose socket was closed, or that failed, never comes back.
inline bool SshSessionAlive(ssh_session session) {
  return ssh_is_connected(session) != 0 &&
         (ssh_get_status(session) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0;
}
