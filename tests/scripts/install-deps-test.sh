#!/bin/bash
# scripts/install-deps.sh on a machine that already serves databases: it may
# stop only a cluster that its own installation started, never one that was
# running before, and never every cluster through the service.
# Usage: install-deps-test.sh SOURCE_DIR
set -euo pipefail
SRC=${1:?source folder}
WORK=$(mktemp -d /tmp/pgq-deps-test.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Stand-ins for the system's tools: one package is missing; installing it
# brings a new cluster online when NEW_CLUSTER is set.
mkdir "$WORK/bin"
cat >"$WORK/bin/dpkg-query" <<'EOF2'
#!/bin/bash
[ "${!#}" = "postgresql" ] && exit 1
echo "install ok installed"
EOF2
cat >"$WORK/bin/apt-get" <<'EOF2'
#!/bin/bash
echo "apt-get $*" >>"$CALLS"
if [ "$1" = install ] && [ -n "${NEW_CLUSTER:-}" ]; then
  echo "$NEW_CLUSTER 5432 online postgres /x /y" >>"$CLUSTERS"
fi
EOF2
cat >"$WORK/bin/pg_lsclusters" <<'EOF2'
#!/bin/bash
[ "${1:-}" = "-h" ] || echo "Ver Cluster Port Status Owner Data directory Log file"
cat "$CLUSTERS"
EOF2
for tool in service pg_ctlcluster systemctl; do
  # shellcheck disable=SC2016 # $* and $CALLS belong to the stand-in
  printf '#!/bin/bash\necho "%s $*" >>"$CALLS"\n' "$tool" >"$WORK/bin/$tool"
done
printf '#!/bin/bash\n"$@"\n' >"$WORK/bin/sudo"
chmod +x "$WORK/bin/"*

run() {
  export CALLS="$WORK/calls" CLUSTERS="$WORK/clusters"
  : >"$CALLS"
  printf '%s\n' "$@" >"$CLUSTERS"
  PATH="$WORK/bin:$PATH" bash "$SRC/scripts/install-deps.sh" >/dev/null
}

# A machine that serves a database already: nothing is stopped.
NEW_CLUSTER='' run "15 main 5432 online postgres /a /b" "13 old 5433 online postgres /c /d"
grep -q '^apt-get install' "$WORK/calls" || fail "the missing package was not installed"
grep -Eq '^(service|systemctl|pg_ctlcluster)' "$WORK/calls" && fail "stopped: $(cat "$WORK/calls")"

# The installation started a cluster of its own: that one alone is stopped.
NEW_CLUSTER="15 main" run "13 old 5433 online postgres /c /d"
grep -Eq '^(service|systemctl)' "$WORK/calls" && fail "a service was stopped: $(cat "$WORK/calls")"
[ "$(grep '^pg_ctlcluster' "$WORK/calls")" = "pg_ctlcluster 15 main stop" ] ||
  fail "expected only 15/main stopped: $(cat "$WORK/calls")"
echo "install-deps test passed"
