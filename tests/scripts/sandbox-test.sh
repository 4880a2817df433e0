#!/bin/bash
# scripts/sandbox.sh as a newcomer without a desktop uses it: a command-line
# run of the sample export task gets the sandbox's logon arguments, except one
# the user gave, and exports the demo table. The logon values are printed
# before the program starts.
# Usage: sandbox-test.sh SOURCE_DIR PROGRAM
set -euo pipefail
SRC=${1:?source folder}
PROGRAM=${2:?program}
WORK=$(mktemp -d /tmp/pgq-sandbox-test.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Records the arguments it was given and when it started, then runs the program.
cat >"$WORK/program" <<WRAPPER
#!/bin/bash
printf '%s\n' "\$@" >"$WORK/arguments"
echo "PROGRAM STARTS"
exec "$PROGRAM" "\$@"
WRAPPER
chmod +x "$WORK/program"

cd "$WORK"
cp "$SRC/docs/examples/export-documents.elt" .
mkdir documents
status=0
bash "$SRC/scripts/sandbox.sh" "$WORK/program" task=export-documents.elt logfile=export.log \
  USERNAME=postgres >"$WORK/out" 2>"$WORK/err" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status: $(cat "$WORK/err") $(cat export.log 2>/dev/null)"

# The user's own argument is kept and not added again; the rest are added.
grep -qx 'USERNAME=postgres' arguments || fail "the user's argument is missing"
grep -q '^username=' arguments && fail "username added although the user gave it"
for name in server port database password; do
  grep -q "^$name=" arguments || fail "$name was not added: $(cat arguments)"
done
# The logon values come before the program starts.
values=$(grep -n '^  port:' "$WORK/out" | cut -d: -f1)
start=$(grep -n '^PROGRAM STARTS' "$WORK/out" | cut -d: -f1)
if [ -z "$values" ] || [ -z "$start" ] || [ "$values" -ge "$start" ]; then
  fail "logon values not printed before the start: $(cat "$WORK/out")"
fi
grep -q 'arguments added to the command line: server=' "$WORK/out" || fail "added arguments not shown"

count=$(find documents -type f | wc -l)
[ "$count" -eq 8 ] || fail "expected 8 exported files, found $count"
cmp -s documents/nul-bytes.bin <(printf '\000\001\002\000\377\000') || fail "nul-bytes.bin differs"
echo "sandbox test passed"
