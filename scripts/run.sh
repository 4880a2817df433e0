#!/bin/bash
# Installs what is needed, builds and starts PGQuenby with the arguments given.
# With --sandbox first: starts a throwaway PostgreSQL with a demo table of LOB
# values and prints the logon values to use.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPGQ_BUILD_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target PGQuenby

if [ "${1:-}" = "--sandbox" ]; then
  shift
  SANDBOX=$(mktemp -d /tmp/pgquenby-sandbox.XXXXXX)
  chmod 0755 "$SANDBOX"
  trap 'scripts/pg-stop.sh "$SANDBOX/pg"; rm -rf "$SANDBOX"' EXIT INT TERM
  eval "$(scripts/pg-start.sh "$SANDBOX/pg")"
  bash scripts/sandbox-data.sh
  cat <<INFO
Sandbox PostgreSQL is running (stopped when the program ends):
  server:   $PGQ_TEST_HOST
  port:     $PGQ_TEST_PORT
  database: $PGQ_TEST_DB
  user:     $PGQ_TEST_USER
  password: $PGQ_TEST_PASSWORD
  table:    demo.documents (bytea "content", text "body")
INFO
  ./build/PGQuenby "$@"
else
  exec ./build/PGQuenby "$@"
fi
