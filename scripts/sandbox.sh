#!/bin/bash
# Starts a throwaway PostgreSQL with the demo table of LOB values, prints the
# logon values, and runs PROGRAM with the arguments given. A command-line run
# (any argument) gets the sandbox's logon arguments added, except those the
# user gave (as "server" or "postgres_server", in any letter case), so that a
# task runs against the demo table without a desktop. The program keeps its
# settings in a folder of the sandbox (XDG_CONFIG_HOME), never in the user's,
# seeded with the sandbox's logon as its recent connection, so that a windowed
# run opens its logon dialog filled in, and logs on to the demo schema.
# Everything is removed when the program ends.
# Usage: scripts/sandbox.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
PROGRAM=${1:?program to run}
shift

SANDBOX=$(mktemp -d /tmp/pgquenby-sandbox.XXXXXX)
chmod 0755 "$SANDBOX"
trap '"$ROOT/scripts/pg-stop.sh" "$SANDBOX/pg"; rm -rf "$SANDBOX"' EXIT INT TERM

# A server that does not start is said with its reason: the failing step and
# the end of the server's logs, which are kept outside the sandbox (removed
# on the way out) and named.
server_failed() {
  local kept log
  kept=$(mktemp -d /tmp/pgquenby-sandbox-failed.XXXXXX)
  for log in "$SANDBOX/pg.initdb.log" "$SANDBOX/pg/server.log"; do
    if [ -s "$log" ]; then
      cp "$log" "$kept/"
    fi
  done
  {
    echo "sandbox.sh: the sandbox PostgreSQL server did not start (scripts/pg-start.sh failed; the failing step is said above)."
    for log in "$kept"/*; do
      [ -e "$log" ] || continue
      echo "--- last lines of $log:"
      tail -n 20 "$log"
    done
    echo "The server's logs are kept in $kept."
  } >&2
  exit 1
}

SERVER=$("$ROOT/scripts/pg-start.sh" "$SANDBOX/pg") || server_failed
eval "$SERVER"
bash "$ROOT/scripts/sandbox-data.sh"
# Every session of the sandbox starts on its demo schema, so the program's tree
# opens on the demo tables rather than on an empty "public".
PGPASSWORD=$PGQ_TEST_PASSWORD psql -q -h "$PGQ_TEST_HOST" -p "$PGQ_TEST_PORT" -U "$PGQ_TEST_USER" \
  -d "$PGQ_TEST_DB" -v ON_ERROR_STOP=1 \
  -c "ALTER DATABASE \"$PGQ_TEST_DB\" SET search_path TO demo, public"
export XDG_CONFIG_HOME="$SANDBOX/config"
bash "$ROOT/scripts/sandbox-config.sh" "$XDG_CONFIG_HOME"

# Whether the user's arguments name NAME, in its short or long form.
given() {
  local argument name
  for argument in "${USER_ARGS[@]}"; do
    [[ $argument == *=* ]] || continue
    name=${argument%%=*}
    name=${name,,}
    if [ "$name" = "$1" ] || [ "$name" = "postgres_$1" ]; then
      return 0
    fi
  done
  return 1
}

USER_ARGS=("$@")
ARGS=("$@")
ADDED=()
if [ ${#USER_ARGS[@]} -gt 0 ]; then
  for pair in "server=$PGQ_TEST_HOST" "port=$PGQ_TEST_PORT" "database=$PGQ_TEST_DB" \
    "username=$PGQ_TEST_USER" "password=$PGQ_TEST_PASSWORD"; do
    if ! given "${pair%%=*}"; then
      ARGS+=("$pair")
      ADDED+=("$pair")
    fi
  done
fi

cat <<INFO
Sandbox PostgreSQL is running (stopped when the program ends):
  server:   $PGQ_TEST_HOST
  port:     $PGQ_TEST_PORT
  database: $PGQ_TEST_DB
  user:     $PGQ_TEST_USER
  password: $PGQ_TEST_PASSWORD
  schema:   demo (each session starts on it)
  tables:   demo.documents (bytea "content", text "body"), demo.imported (empty)
  settings: $XDG_CONFIG_HOME/PGQuenby (the logon dialog opens with this logon)
INFO
if [ ${#ADDED[@]} -gt 0 ]; then
  echo "  arguments added to the command line: ${ADDED[*]}"
fi

status=0
"$PROGRAM" "${ARGS[@]}" || status=$?
exit $status
