#!/bin/bash
# scripts/sandbox.sh as a newcomer without a desktop uses it: a command-line
# run of the sample export task gets the sandbox's logon arguments, except one
# the user gave, and exports the demo table. The logon values are printed
# before the program starts. The program is given a configuration folder of
# the sandbox, seeded with the printed logon as its recent connection (what the
# logon dialog opens with), and the user's own folder is left alone.
# Usage: sandbox-test.sh SOURCE_DIR PROGRAM
set -euo pipefail
SRC=${1:?source folder}
PROGRAM=${2:?program}
WORK=$(mktemp -d /tmp/pgq-sandbox-test.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Records the arguments it was given, its configuration folder as it was
# before the program started, and when it started; then runs the program.
cat >"$WORK/program" <<WRAPPER
#!/bin/bash
printf '%s\n' "\$@" >"$WORK/arguments"
printf '%s\n' "\$XDG_CONFIG_HOME" >"$WORK/config-home"
cp -a "\$XDG_CONFIG_HOME" "$WORK/seeded"
# What a logon of the sandbox starts on: the schema the program's tree opens
# on (its current schema) and the tables listed there.
PGPASSWORD="\$PGQ_TEST_PASSWORD" psql -At -h "\$PGQ_TEST_HOST" -p "\$PGQ_TEST_PORT" \\
  -U "\$PGQ_TEST_USER" -d "\$PGQ_TEST_DB" -c "select current_schema()" \\
  -c "select string_agg(table_name, ',' order by table_name) from information_schema.tables where table_schema = current_schema()" \\
  >"$WORK/logon-schema"
echo "PROGRAM STARTS"
exec "$PROGRAM" "\$@"
WRAPPER
chmod +x "$WORK/program"

# The user's own settings, which the sandbox must not touch.
export HOME="$WORK/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME/PGQuenby"
printf 'mine|/nowhere.ini|me@elsewhere:5432:db\r\n' >"$XDG_CONFIG_HOME/PGQuenby/recent_postgres_list.txt"
USER_BEFORE=$(cd "$HOME" && find . -printf '%p %s %T@\n' | sort)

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

# The configuration folder: the sandbox's own, seeded with the printed logon.
[ "$(cd "$HOME" && find . -printf '%p %s %T@\n' | sort)" = "$USER_BEFORE" ] \
  || fail "the user's configuration folder was changed"
config=$(cat config-home)
case "$config" in
  /tmp/pgquenby-sandbox.*/*) ;;
  *) fail "the program's configuration folder is not the sandbox's: $config" ;;
esac
[ -e "$config" ] && fail "the sandbox's configuration folder was left behind: $config"
grep -qxF "  settings: $config/PGQuenby (the logon dialog opens with this logon)" "$WORK/out" \
  || fail "the configuration folder is not shown: $(cat "$WORK/out")"
printed() { sed -n "s/^  $1: *//p" "$WORK/out"; }
server=$(printed server) port=$(printed port) database=$(printed database)
user=$(printed user) password=$(printed password)
[ -n "$server" ] && [ -n "$port" ] && [ -n "$password" ] || fail "logon values not printed"
seeded=seeded/PGQuenby
[ "$(stat -c %a "$seeded")" = 700 ] || fail "the seeded folder is not the owner's only"
list=$(tr -d '\r' <"$seeded/recent_postgres_list.txt")
[ "$(printf '%s\n' "$list" | wc -l)" -eq 1 ] || fail "expected one recent connection: $list"
IFS='|' read -r when options description <<<"$list"
[[ $when =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}$ ]] || fail "bad time: $list"
[ "$description" = "$user@$server:$port:$database" ] || fail "bad description: $list"
[ "$(dirname "$options")" = "$config/PGQuenby" ] || fail "the logon file is not in the folder: $list"
seededOptions="$seeded/$(basename "$options")"
[ "$(stat -c %a "$seededOptions")" = 600 ] || fail "the logon file is not the owner's only"
for pair in "Server=$server" "Port=$port" "Database=$database" "Username=$user" \
  "Password=$password" "SavePassword=1" "PasswordEncrypted=0" "UseSSH=0"; do
  tr -d '\r' <"$seededOptions" | grep -qxF "$pair" || fail "$pair missing: $(cat "$seededOptions")"
done
[ "$(head -n1 "$seededOptions")" = $'[Postgres]\r' ] || fail "no [Postgres] section first"

# The sandbox opens on its demo schema, whose tables the tree then lists.
[ "$(sed -n 1p "$WORK/logon-schema")" = demo ] \
  || fail "the sandbox's logon starts on schema: $(cat "$WORK/logon-schema")"
[ "$(sed -n 2p "$WORK/logon-schema")" = documents,imported,texts ] \
  || fail "the sandbox's schema lists: $(cat "$WORK/logon-schema")"

count=$(find documents -type f | wc -l)
[ "$count" -eq 8 ] || fail "expected 8 exported files, found $count"
cmp -s documents/nul-bytes.bin <(printf '\000\001\002\000\377\000') || fail "nul-bytes.bin differs"
# A server that does not start (here initdb fails, through a runuser that
# refuses): the program is not started, the step and the log's reason are
# shown, and the log is kept where the message says. Root only, since only
# then does the server start through runuser.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$WORK/bin"
  printf '#!/bin/bash\necho "simulated: initdb cannot create the cluster"\nexit 1\n' >"$WORK/bin/runuser"
  chmod +x "$WORK/bin/runuser"
  status=0
  PATH="$WORK/bin:$PATH" bash "$SRC/scripts/sandbox.sh" "$WORK/program" task=export-documents.elt \
    >"$WORK/out2" 2>"$WORK/err2" || status=$?
  [ "$status" -ne 0 ] || fail "a server that did not start gave exit status 0"
  grep -q 'PROGRAM STARTS' "$WORK/out2" && fail "the program started without a server"
  grep -q 'unbound variable' "$WORK/err2" && fail "the failure is told as: $(cat "$WORK/err2")"
  grep -q 'the sandbox PostgreSQL server did not start' "$WORK/err2" || fail "no reason: $(cat "$WORK/err2")"
  grep -q '^pg-start.sh: failed while creating the cluster (initdb' "$WORK/err2" \
    || fail "the step is not named: $(cat "$WORK/err2")"
  grep -q '^simulated: initdb cannot create the cluster' "$WORK/err2" \
    || fail "the log's end is not shown: $(cat "$WORK/err2")"
  kept=$(sed -n "s/^The server's logs are kept in \(.*\)\.$/\1/p" "$WORK/err2")
  [ -n "$kept" ] && grep -q 'simulated' "$kept/pg.initdb.log" \
    || fail "the log is not kept where it is said: $(cat "$WORK/err2")"
  rm -rf "$kept"
fi
echo "sandbox test passed"
