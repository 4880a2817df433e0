#!/bin/bash
# Starts a throwaway OpenSSH server on 127.0.0.1 at a free port, with host keys
# of its own (ed25519 and rsa) in DIR and password logon for a test user.
# Usage: eval "$(scripts/sshd-start.sh DIR)"   -- prints the export lines of
# PGQ_SSH_HOST, PGQ_SSH_PORT, PGQ_SSH_USER, PGQ_SSH_PASSWORD and PGQ_SSH_DIR.
# The pid goes to "$(dirname DIR)/sshd.pid". Stop it with scripts/sshd-stop.sh DIR.
#
# Needs root: the test user is a real system account (created when missing),
# since sshd checks passwords against the system's accounts. Its password is
# random, made once and kept in a root-only file, so that several servers
# started on one machine (a developer's and the test run's) share it.
set -euo pipefail

DIR=${1:?folder for the server}
SSH_USER=${PGQ_SSH_TEST_USER:-pgqssh}
STATE=/var/lib/pgquenby-test-ssh
SSHD=/usr/sbin/sshd

if [ "$(id -u)" -ne 0 ]; then
  echo "sshd-start.sh: must run as root (it creates the test user and starts sshd)" >&2
  exit 1
fi
if [ ! -x "$SSHD" ]; then
  echo "sshd-start.sh: $SSHD not found (install openssh-server)" >&2
  exit 1
fi

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

ensure_user() {
  mkdir -p "$STATE"
  chmod 0700 "$STATE"
  if ! id -u "$SSH_USER" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$SSH_USER"
    rm -f "$STATE/password"
  fi
  if [ ! -s "$STATE/password" ]; then
    (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=\n' > "$STATE/password")
    printf '%s:%s\n' "$SSH_USER" "$(cat "$STATE/password")" | chpasswd
  fi
  cat "$STATE/password"
}

PASSWORD=$(ensure_user)

DIR=$(mkdir -p "$DIR" && cd "$DIR" && pwd)
chmod 0700 "$DIR"
PIDFILE="$(dirname "$DIR")/sshd.pid"
(umask 077; printf '%s\n' "$PASSWORD" > "$DIR/password")

for type in ed25519 rsa; do
  if [ ! -f "$DIR/ssh_host_${type}_key" ]; then
    ssh-keygen -q -t "$type" -N '' -C "pgquenby-test" -f "$DIR/ssh_host_${type}_key"
  fi
done

# The privilege-separation folder sshd insists on.
mkdir -p /run/sshd
chmod 0755 /run/sshd

PORT=$(free_port)
cat > "$DIR/sshd_config" <<EOF
Port $PORT
ListenAddress 127.0.0.1
HostKey $DIR/ssh_host_ed25519_key
HostKey $DIR/ssh_host_rsa_key
PidFile $PIDFILE
AllowUsers $SSH_USER
PermitRootLogin no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication no
AuthorizedKeysFile none
PermitEmptyPasswords no
UsePAM no
AllowTcpForwarding yes
PermitOpen any
GatewayPorts no
X11Forwarding no
AllowAgentForwarding no
PermitTTY no
PrintMotd no
UseDNS no
StrictModes no
MaxStartups 200
MaxSessions 200
MaxAuthTries 10
LoginGraceTime 120
ClientAliveInterval 0
# Frequent key re-exchange, so that large transfers in the tests cross several.
RekeyLimit 16M
EOF

rm -f "$PIDFILE"
"$SSHD" -f "$DIR/sshd_config" -E "$DIR/sshd.log"

# Ready once the pid file is there and the port answers.
for _ in $(seq 1 100); do
  if [ -s "$PIDFILE" ] && python3 - "$PORT" <<'PY' 2>/dev/null; then
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=1)
s.close()
PY
    break
  fi
  sleep 0.1
done
if [ ! -s "$PIDFILE" ]; then
  echo "sshd-start.sh: sshd did not start; see $DIR/sshd.log" >&2
  exit 1
fi

echo "export PGQ_SSH_HOST=127.0.0.1"
echo "export PGQ_SSH_PORT=$PORT"
echo "export PGQ_SSH_USER=$SSH_USER"
echo "export PGQ_SSH_PASSWORD=$PASSWORD"
echo "export PGQ_SSH_DIR=$DIR"
