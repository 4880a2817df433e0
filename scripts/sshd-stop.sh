#!/bin/bash
# Stops a server started by scripts/sshd-start.sh DIR and removes its folder.
# The test user stays: other servers on the machine may be using it.
DIR=${1:?folder of the server}
DIR=$(cd "$DIR" 2>/dev/null && pwd) || exit 0
PIDFILE="$(dirname "$DIR")/sshd.pid"
if [ -s "$PIDFILE" ]; then
  kill "$(cat "$PIDFILE")" 2>/dev/null || true
  rm -f "$PIDFILE"
fi
rm -rf "$DIR"
