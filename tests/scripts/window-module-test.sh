#!/bin/bash
# A command-line run maps no window library (the windows are a module that only
# a windowed run loads), and a windowed start whose module is missing says
# which file it could not load and exits 1. The windowed start with its module
# is the smoke test of test_ui.
# Usage: window-module-test.sh PROGRAM
set -euo pipefail
PROGRAM=${1:?program}
WORK=$(mktemp -d /tmp/pgq-window-module-test.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME=$WORK XDG_CONFIG_HOME=$WORK/.config
cd "$WORK"

# LD_DEBUG=files names every library the loader maps, those the program needs
# and those loaded later alike.
for args in "--help" "task=$WORK/missing.elt logfile=$WORK/run.log"; do
  # shellcheck disable=SC2086
  LD_DEBUG=files "$PROGRAM" $args 2>"$WORK/loaded" >/dev/null || true
  grep -q 'file=libQt6Core' "$WORK/loaded" || fail "no loader trace for '$args': $(head -c 2000 "$WORK/loaded")"
  if grep -iE 'file=[^ ]*(Qt6Widgets|Qt6Gui|qscintilla)' "$WORK/loaded"; then
    fail "the command-line run '$args' loaded a window library"
  fi
done

# A folder name the message must show as it is.
ALONE="$WORK/alone %2"
mkdir "$ALONE"
cp "$PROGRAM" "$ALONE/"
status=0
QT_QPA_PLATFORM=offscreen "$ALONE/$(basename "$PROGRAM")" >"$WORK/out" 2>"$WORK/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status without the module: $(cat "$WORK/err")"
grep -qF "could not start: the window module $ALONE/pgquenby-windows.so could not be loaded: " \
  "$WORK/err" || fail "unclear message: $(cat "$WORK/err")"
[ ! -s "$WORK/out" ] || fail "standard output is not empty: $(cat "$WORK/out")"
echo "window module test passed"
