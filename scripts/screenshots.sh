#!/bin/bash
# Renders the windows, filled with the sandbox's demo data, into
# docs/screenshots/ (offscreen, no display needed): the logon dialog, the
# start page after the logon, the main window with its tree filled, a query
# window showing the rows of a table, the field editor on a picture, a JSON
# text and a binary value, the export, import and merge dialogs after a run,
# the create-table dialog with a design filled in, the structure view of the
# selected table, the batch-file dialog for a saved task, the about box, the
# update notice and the error report.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPGQ_BUILD_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)" --target pgq_screenshots

SANDBOX=$(mktemp -d /tmp/pgquenby-shots.XXXXXX)
chmod 0755 "$SANDBOX"
trap 'scripts/pg-stop.sh "$SANDBOX/pg"; rm -rf "$SANDBOX"' EXIT INT TERM
eval "$(scripts/pg-start.sh "$SANDBOX/pg")"
bash scripts/sandbox-data.sh
QT_QPA_PLATFORM=offscreen ./build/tests/pgq_screenshots docs/screenshots
