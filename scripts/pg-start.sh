#!/bin/bash
# Starts a throwaway PostgreSQL 15 cluster on 127.0.0.1 at a free port.
# Usage: source <(scripts/pg-start.sh DIR)   -- prints the export lines of
# PGQ_TEST_HOST, PGQ_TEST_PORT, PGQ_TEST_USER, PGQ_TEST_PASSWORD, PGQ_TEST_DB
# and PGQ_PG_DIR. Stop it with scripts/pg-stop.sh DIR.
set -euo pipefail
# A failing step is named, so that the caller can tell why no server runs.
STEP="preparing the cluster folder"
trap 'echo "pg-start.sh: failed while $STEP" >&2' EXIT

DIR=${1:?folder for the cluster}
PGBIN=/usr/lib/postgresql/15/bin
PASSWORD=${PGQ_PG_PASSWORD:-quenby-test}

run_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 - <<'PY'
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
}

mkdir -p "$DIR"
if [ "$(id -u)" -eq 0 ]; then
  chown postgres: "$DIR"
fi
chmod 0700 "$DIR"
printf '%s\n' "$PASSWORD" > "$DIR.pw"
if [ "$(id -u)" -eq 0 ]; then chown postgres: "$DIR.pw"; fi

STEP="creating the cluster (initdb; its log: $DIR.initdb.log)"
run_pg "$PGBIN/initdb" -D "$DIR/data" -U postgres --pwfile="$DIR.pw" \
  --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$DIR.initdb.log" 2>&1 \
  || run_pg "$PGBIN/initdb" -D "$DIR/data" -U postgres --pwfile="$DIR.pw" \
  --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C >"$DIR.initdb.log" 2>&1
rm -f "$DIR.pw"

STEP="finding a free port"
PORT=$(free_port)
STEP="starting the server (pg_ctl; its log: $DIR/server.log)"
run_pg "$PGBIN/pg_ctl" -D "$DIR/data" -l "$DIR/server.log" -w -t 60 \
  -o "-c listen_addresses=127.0.0.1 -c port=$PORT -c unix_socket_directories=$DIR -c fsync=off -c max_connections=200" \
  start >/dev/null

trap - EXIT
echo "export PGQ_TEST_HOST=127.0.0.1"
echo "export PGQ_TEST_PORT=$PORT"
echo "export PGQ_TEST_USER=postgres"
echo "export PGQ_TEST_PASSWORD=$PASSWORD"
echo "export PGQ_TEST_DB=postgres"
echo "export PGQ_PG_DIR=$DIR"
