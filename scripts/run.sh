#!/bin/bash
# Installs what is needed, builds and starts PGQuenby with the arguments given,
# in the folder it was called from (so that relative paths in the arguments
# mean what they say). With --sandbox first: starts a throwaway PostgreSQL with
# a demo table of LOB values, prints the logon values to use, gives them to a
# command-line run as arguments (those the user gave win) and to a windowed run
# as the logon dialog's recent connection, in settings kept inside the sandbox,
# see scripts/sandbox.sh.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

bash "$ROOT/scripts/install-deps.sh"
cmake -S "$ROOT" -B "$ROOT/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPGQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$ROOT/build" -j "$(nproc)" --target PGQuenby

if [ "${1:-}" = "--sandbox" ]; then
  shift
  exec "$ROOT/scripts/sandbox.sh" "$ROOT/build/PGQuenby" "$@"
fi
exec "$ROOT/build/PGQuenby" "$@"
