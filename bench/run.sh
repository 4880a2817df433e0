#!/bin/bash
# Benchmarks the command-line export, the merger and the command-line import
# (insert and update) against what psql's COPY and plain file writes achieve on
# the same machine, checks every output against the server's values, and
# checks that an export's memory does not grow with the number of rows.
#
#   bench/run.sh [--quick] [--references-only] [--sets S1,S2,M,G]
#
# --quick             small data sets, a few minutes
# --references-only   measure only the floors (psql and the file writer)
# --sets LIST         only these of S1 (8 KiB values), S2 (20 MiB values),
#                     M (the memory check) and G (the SQL window's grid model
#                     over 1,000 values of 20 MiB and 1,000,000 small rows);
#                     S1,S2,M by default, G only when named
#
# It builds a Release program in build-bench, starts a throwaway PostgreSQL 15
# on loopback (fsync and synchronous_commit on: imports are measured as
# durable commits), makes its data from a fixed seed, and removes the server
# and every file it made on any exit. The table goes to
# bench/out/results-<date>.md and to standard output. It fails (status 1) when
# an output is wrong or the memory check fails; a missed speed target is
# marked in the table only.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

QUICK=0
PROGRAM_CASES=1
SETS=S1,S2,M
while [ $# -gt 0 ]; do
  arg=$1
  shift
  case $arg in
    --quick) QUICK=1 ;;
    --references-only) PROGRAM_CASES=0 ;;
    --sets)
      SETS=${1:?--sets needs a list such as S1,S2,M}
      shift
      ;;
    -h | --help)
      sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "bench: unknown argument $arg (try --help)" >&2
      exit 2
      ;;
  esac
done

for set in ${SETS//,/ }; do
  case $set in
    S1 | S2 | M | G) ;;
    *)
      echo "bench: unknown data set $set (S1, S2, M or G)" >&2
      exit 2
      ;;
  esac
done
wanted() { [[ ",$SETS," == *",$1,"* ]]; }

SEED=20240601
if [ "$QUICK" -eq 1 ]; then
  S1_ROWS=10000 S2_ROWS=20 MEM_ROWS=10000 G_BIG_ROWS=50 G_SMALL_ROWS=100000
else
  S1_ROWS=100000 S2_ROWS=200 MEM_ROWS=100000 G_BIG_ROWS=1000 G_SMALL_ROWS=1000000
fi
# The grid's tables can be sized from outside (a view over 1,000 values of
# 20 MiB needs 20 GiB for the table and as much again for the held result).
G_BIG_ROWS=${PGQ_BENCH_G_BIG_ROWS:-$G_BIG_ROWS}
G_SMALL_ROWS=${PGQ_BENCH_G_SMALL_ROWS:-$G_SMALL_ROWS}
S1_SIZE=8192
S2_SIZE=$((20 * 1024 * 1024))
MEM_SIZE=1024

say() { printf '\n== %s\n' "$*" >&2; }
fail() {
  printf '\nbench: FAILED: %s\n' "$*" >&2
  exit 1
}

# --- build ------------------------------------------------------------------
say "building (Release, build-bench)"
bash scripts/install-deps.sh
BUILD=$ROOT/build-bench
TARGETS=(pgq_bench_data)
if [ "$PROGRAM_CASES" -eq 1 ] && { wanted S1 || wanted S2 || wanted M; }; then
  TARGETS+=(PGQuenby pgq_bench_merge)
fi
if wanted G; then TARGETS+=(pgq_bench_grid); fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPGQ_BUILD_TESTS=OFF \
  -DPGQ_BUILD_BENCH=ON -DPGQ_SANITIZE=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target "${TARGETS[@]}" >/dev/null ||
  fail "the build failed (run: cmake --build $BUILD --target ${TARGETS[*]})"
PROGRAM=$BUILD/PGQuenby
DATA=$BUILD/bench/pgq_bench_data
MERGE=$BUILD/bench/pgq_bench_merge
GRID_BENCH=$BUILD/bench/pgq_bench_grid
CHECK=(python3 "$ROOT/bench/bench.py")

# --- throwaway server -------------------------------------------------------
WORK=$(mktemp -d /tmp/pgquenby-bench.XXXXXX)
chmod 0755 "$WORK"
cleanup() {
  "$ROOT/scripts/pg-stop.sh" "$WORK/pg" || true
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

say "starting PostgreSQL 15 in $WORK"
eval "$(scripts/pg-start.sh "$WORK/pg")"
# pg-start.sh starts the cluster for tests, without fsync. The benchmark
# restarts it with durable commits and settings for bulk loads, so that
# checkpoints happen only where it asks for them (before each case).
PGBIN=/usr/lib/postgresql/15/bin
as_postgres() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
as_postgres "$PGBIN/pg_ctl" -D "$PGQ_PG_DIR/data" -l "$PGQ_PG_DIR/server.log" -w -t 120 -m fast \
  -o "-c listen_addresses=127.0.0.1 -c port=$PGQ_TEST_PORT -c unix_socket_directories=$PGQ_PG_DIR \
      -c fsync=on -c synchronous_commit=on -c full_page_writes=on \
      -c shared_buffers=2GB -c wal_buffers=64MB -c max_wal_size=16GB -c min_wal_size=1GB \
      -c checkpoint_timeout=1h -c maintenance_work_mem=512MB -c work_mem=64MB" \
  restart >/dev/null || fail "the server did not restart; see $PGQ_PG_DIR/server.log"

export PGHOST=$PGQ_TEST_HOST PGPORT=$PGQ_TEST_PORT PGUSER=$PGQ_TEST_USER
export PGPASSWORD=$PGQ_TEST_PASSWORD PGDATABASE=$PGQ_TEST_DB
# The program keeps its settings and recent lists here, not in the user's home.
export XDG_CONFIG_HOME=$WORK/config HOME=$WORK/home
mkdir -p "$XDG_CONFIG_HOME" "$HOME"

PSQL=(psql -X -q -A -t -v ON_ERROR_STOP=1)
sql() { "${PSQL[@]}" -c "$1"; }

[ "$(sql 'SHOW fsync')" = on ] || fail "fsync is not on"
[ "$(sql 'SHOW synchronous_commit')" = on ] || fail "synchronous_commit is not on"
sql "CREATE SCHEMA bench"

RESULTS=$WORK/results.tsv
: >"$RESULTS"

# --- measuring --------------------------------------------------------------
# Every case of a data set runs RUNS times (set per data set) and its median
# run counts (the mean of the two middle ones for an even count), with the
# largest peak memory of all its runs. The same count for every case of a set
# keeps the comparison fair on a machine whose first write into memory it has
# not used lately costs more than the next ones.
RUNS=1

# run_once COMMAND...: one run under /usr/bin/time -v, its standard output
# discarded, after a checkpoint and a sync so that no run pays for the writes
# of the one before. Sets SECS, CPU (user and system seconds of the command)
# and RSS_KB; returns the command's status.
run_once() {
  sql CHECKPOINT
  sync
  local t0 t1 status=0
  t0=$(date +%s%N)
  /usr/bin/time -v -o "$WORK/time.log" "$@" >/dev/null || status=$?
  t1=$(date +%s%N)
  SECS=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  RSS_KB=$(awk -F': *' '/Maximum resident set size/ { print $2 }' "$WORK/time.log")
  CPU=$(awk -F': *' '/(User|System) time \(seconds\)/ { t += $2 } END { printf "%.2f", t }' \
    "$WORK/time.log")
  return $status
}

# bench_case SET CASE ROWS BYTES RESET CHECK COMMAND...: RESET runs before
# every run and CHECK after it, neither timed. A failing command shows the
# file CASE_LOG names, when it names one.
CASE_LOG=
bench_case() {
  local set=$1 case=$2 rows=$3 bytes=$4 reset=$5 check=$6
  shift 6
  local times="" peak=0 runs=0
  while [ "$runs" -lt "$RUNS" ]; do
    $reset
    if ! run_once "$@"; then
      if [ -n "$CASE_LOG" ] && [ -f "$CASE_LOG" ]; then
        echo "--- $CASE_LOG" >&2
        tail -n 20 "$CASE_LOG" >&2
      fi
      fail "$set $case: $(basename "$1") ended with an error"
    fi
    $check || fail "$set $case: the output is wrong (see above)"
    runs=$((runs + 1))
    times+="$SECS $CPU"$'\n'
    if [ "$RSS_KB" -gt "$peak" ]; then peak=$RSS_KB; fi
  done
  CASE_LOG=
  local median cpu
  read -r median cpu < <(printf '%s' "$times" | sort -n | awk '{ s[NR] = $1; c[NR] = $2 }
    END { lo = int((NR + 1) / 2); hi = int(NR / 2) + 1
          printf "%.3f %.2f\n", (s[lo] + s[hi]) / 2, (c[lo] + c[hi]) / 2 }')
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$set" "$case" "$rows" "$bytes" "$median" "$peak" \
    "$runs" "$cpu" >>"$RESULTS"
  awk -v s="$median" -v b="$bytes" -v r="$rows" -v k="$peak" -v c="$case" -v n="$runs" -v u="$cpu" '
    BEGIN { printf "   %-12s %8.2f s %9.1f MiB/s %10.0f rows/s  CPU %6.2f s  peak RSS %6.1f MiB  (median of %d)\n",
      c, s, b / 1048576 / s, r / s, u, k / 1024, n }' >&2
}

# Resets and checks, as bench_case runs them.
fresh_dir() {
  rm -rf "$1"
  mkdir -p "$1"
}
no_file() { rm -f "$1"; }
empty_table() { sql "TRUNCATE bench.$1"; }
check_files() { "${CHECK[@]}" files "$1" "$2" bin; }
check_merged() { "${CHECK[@]}" merged "$1" "$2" "$3"; }

# check_table TABLE: the table holds exactly the source rows, value for value.
check_table() {
  local wrong
  wrong=$(sql "SELECT count(*) FROM bench.t s FULL JOIN bench.$1 d ON d.name = s.name
               WHERE s.name IS NULL OR d.name IS NULL OR sha256(s.data) IS DISTINCT FROM sha256(d.data)")
  if [ "$wrong" -ne 0 ]; then
    echo "CHECK FAILED: bench.$1: $wrong rows differ from the source rows" >&2
    return 1
  fi
  echo "check: bench.$1 matches the source rows value for value" >&2
}

# A placeholder value in every row, so that a row the update misses shows in
# the check.
reset_update_table() {
  sql "SET client_min_messages = warning; DROP TABLE IF EXISTS bench.t_upd"
  sql "CREATE TABLE bench.t_upd (name text PRIMARY KEY, data bytea)"
  sql "INSERT INTO bench.t_upd (name, data) SELECT name, '\\x00'::bytea FROM bench.t"
  sql "VACUUM ANALYZE bench.t_upd"
}

# The task files log on from their "SourceDB" section, as a batch file's do.
write_logon_section() {
  cat >"$1" <<EOF
[SourceDB]
SavePassword=1
PasswordEncrypted=0
Password=$PGPASSWORD
UseUnicode=1
UseSSH=0
DBType=PostgreSQL
Server=$PGHOST
Port=$PGPORT
Username=$PGUSER
Database=$PGDATABASE

EOF
  chmod 0600 "$1"
}

# write_export_task FILE TABLE WHERE FOLDER BLOCK: files named after "name",
# extension bin; BLOCK rows per sub-folder (0: none).
write_export_task() {
  local file=$1 table=$2 where=$3 folder=$4 block=$5
  write_logon_section "$file"
  cat >>"$file" <<EOF
[Export]
FromType=0
Schema=bench
Table=$table
Where=$where
Query=
LobField=data
NameType=0
NameField=name
ExtType=1
ExtField=
Ext=bin
UnloadFolder=$folder
SubFolderCreateType=$([ "$block" -gt 0 ] && echo 1 || echo 0)
SubCount=$block
SubField=
EOF
}

# write_import_task FILE TABLE FOLDER TYPE: TYPE 0 inserts, 1 updates by name.
write_import_task() {
  local file=$1 table=$2 folder=$3 type=$4
  write_logon_section "$file"
  cat >>"$file" <<EOF
[Import]
Schema=bench
Table=$table
LobField=data
LoadFolder=$folder
IncludeSubFolder=0
NameField=name
IncludeNameExt=0
ImportType=$type
ExtType=1
Ext=bin
UseMoreOptions=0
ExtensionField=
FolderField=
AfterLoadFolder=0
EOF
}

# load_set TABLE ROWS SIZE SEED COPYFILE HASHES: makes the data, loads it and
# keeps the server's SHA-256 of every value, in row order.
load_set() {
  local table=$1 rows=$2 size=$3 seed=$4 copy=$5 hashes=$6
  "$DATA" gen "$rows" "$size" "$seed" "$copy"
  sql "CREATE TABLE bench.$table (id bigint GENERATED ALWAYS AS IDENTITY, name text PRIMARY KEY, data bytea)"
  sql "\\copy bench.$table (name, data) FROM '$copy' (FORMAT binary)"
  sql "VACUUM ANALYZE bench.$table"
  sql "COPY (SELECT name, encode(sha256(data), 'hex') FROM bench.$table ORDER BY id) TO STDOUT" \
    >"$hashes"
  [ "$(wc -l <"$hashes")" -eq "$rows" ] || fail "bench.$table does not hold $rows rows"
}

# run_set NAME ROWS SIZE RUNS: every case on one data set.
run_set() {
  local set=$1 rows=$2 size=$3
  RUNS=$4
  local dir=$WORK/$set bytes=$(($2 * $3))
  mkdir -p "$dir"
  say "$set: $rows rows of $size bytes ($((bytes / 1048576)) MiB): loading"
  load_set t "$rows" "$size" "$SEED" "$dir/copy.bin" "$dir/hashes.tsv"
  local hashes=$dir/hashes.tsv

  say "$set: export"
  bench_case "$set" wire "$rows" "$bytes" true true \
    "${PSQL[@]}" -c "COPY (SELECT id, data FROM bench.t) TO STDOUT (FORMAT binary)"
  # The floor, the export and the merge write into the same place, each run
  # after the last run's output is gone: a machine that is slow to hand out
  # memory it has not used lately then treats them alike.
  bench_case "$set" files "$rows" "$bytes" "fresh_dir $dir/out" "check_files $hashes $dir/out" \
    "$DATA" split "$dir/copy.bin" "$dir/out" bin
  if [ "$PROGRAM_CASES" -eq 1 ]; then
    write_export_task "$dir/export.elt" t "" "$dir/out" 0
    CASE_LOG=$dir/export.log
    bench_case "$set" export "$rows" "$bytes" "fresh_dir $dir/out" "check_files $hashes $dir/out" \
      "$PROGRAM" "task=$dir/export.elt" "logfile=$dir/export.log"

    say "$set: merge"
    rm -rf "$dir/out"
    bench_case "$set" merge "$rows" "$bytes" "no_file $dir/merged.bin" \
      "check_merged $hashes $dir/merged.bin $size" \
      "$MERGE" bench t data "$dir/merged.bin"
    rm -f "$dir/merged.bin"
  fi
  rm -rf "$dir/out"
  # The files the imports read: the floor's, made again outside any timing.
  mkdir "$dir/files"
  "$DATA" split "$dir/copy.bin" "$dir/files" bin 2>"$WORK/split.log" ||
    fail "could not write the files to import: $(cat "$WORK/split.log")"

  say "$set: import (insert)"
  sql "CREATE TABLE bench.t_ins (name text PRIMARY KEY, data bytea)"
  bench_case "$set" insert "$rows" "$bytes" "empty_table t_ins" "check_table t_ins" \
    "${PSQL[@]}" -c "\\copy bench.t_ins (name, data) FROM '$dir/copy.bin' (FORMAT binary)"
  if [ "$PROGRAM_CASES" -eq 1 ]; then
    write_import_task "$dir/import.ilt" t_ins "$dir/files" 0
    CASE_LOG=$dir/import.log
    bench_case "$set" import "$rows" "$bytes" "empty_table t_ins" "check_table t_ins" \
      "$PROGRAM" "task=$dir/import.ilt" "logfile=$dir/import.log"
  fi
  sql "DROP TABLE bench.t_ins"

  say "$set: import (update)"
  cat >"$dir/update.sql" <<EOF
BEGIN;
CREATE TEMPORARY TABLE s (name text, data bytea) ON COMMIT DROP;
\\copy s FROM '$dir/copy.bin' (FORMAT binary)
UPDATE bench.t_upd u SET data = s.data FROM s WHERE u.name = s.name;
COMMIT;
EOF
  bench_case "$set" updatefloor "$rows" "$bytes" reset_update_table "check_table t_upd" \
    "${PSQL[@]}" -f "$dir/update.sql"
  if [ "$PROGRAM_CASES" -eq 1 ]; then
    write_import_task "$dir/update.ilt" t_upd "$dir/files" 1
    CASE_LOG=$dir/update.log
    bench_case "$set" update "$rows" "$bytes" reset_update_table "check_table t_upd" \
      "$PROGRAM" "task=$dir/update.ilt" "logfile=$dir/update.log"
  fi
  sql "DROP TABLE bench.t_upd"
  sql "DROP TABLE bench.t"
  rm -rf "$dir"
}

# The export's peak memory must not grow with the number of rows: N rows and
# 10 N rows of small values, in blocks of 10,000 files per folder.
run_memory_check() {
  local small=$MEM_ROWS big=$((MEM_ROWS * 10)) dir=$WORK/M
  mkdir -p "$dir"
  say "memory check: export of $small and of $big rows of $MEM_SIZE bytes"
  load_set m "$big" "$MEM_SIZE" "$((SEED + 1))" "$dir/copy.bin" "$dir/hashes-big.tsv"
  rm -f "$dir/copy.bin"
  head -n "$small" "$dir/hashes-big.tsv" >"$dir/hashes-small.tsv"
  write_export_task "$dir/small.elt" m "id <= $small" "$dir/export" 10000
  write_export_task "$dir/big.elt" m "" "$dir/export" 10000
  CASE_LOG=$dir/small.log
  bench_case M memsmall "$small" "$((small * MEM_SIZE))" "fresh_dir $dir/export" \
    "check_files $dir/hashes-small.tsv $dir/export" \
    "$PROGRAM" "task=$dir/small.elt" "logfile=$dir/small.log"
  CASE_LOG=$dir/big.log
  bench_case M membig "$big" "$((big * MEM_SIZE))" "fresh_dir $dir/export" \
    "check_files $dir/hashes-big.tsv $dir/export" \
    "$PROGRAM" "task=$dir/big.elt" "logfile=$dir/big.log"
  sql "DROP TABLE bench.m"
  rm -rf "$dir"
}

# The SQL window's grid model (pgq_bench_grid) over two tables: the time to
# the first rows, the record count, one whole 20 MiB value, the scroll to the
# last row, and the process's peak memory after each step.
GRID=$WORK/grid.md
: >"$GRID"
run_grid_table() { # TABLE LOBFIELD DESCRIPTION [plain|filtered|view]
  local out step secs rows peak extra
  sql CHECKPOINT
  out=$("$GRID_BENCH" bench "$1" "$2" "${4:-plain}") || fail "G $1: pgq_bench_grid ended with an error"
  while IFS=$'\t' read -r step secs rows peak extra; do
    printf '| %s | %s | %s | %s | %s | %s |\n' "$3" "$step" "$secs" "$rows" \
      "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')" "$extra" >>"$GRID"
  done <<<"$out"
}

run_grid_set() {
  say "G: loading $G_BIG_ROWS values of 20 MiB and $G_SMALL_ROWS small rows"
  # Unlogged: loading 20 GiB is not what is measured, and it writes no WAL.
  sql "CREATE UNLOGGED TABLE bench.g_big (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, name text, data bytea)"
  # In batches of 50 rows: one COPY of 20 GiB made the server's backend grow
  # until the kernel killed it.
  local batch
  for ((batch = 0; batch * 50 < G_BIG_ROWS; batch++)); do
    "$DATA" gen "$((G_BIG_ROWS - batch * 50 < 50 ? G_BIG_ROWS - batch * 50 : 50))" "$S2_SIZE" \
      "$((SEED + batch))" - |
      "${PSQL[@]}" -c "\\copy bench.g_big (name, data) FROM STDIN (FORMAT binary)"
  done
  sql "CREATE UNLOGGED TABLE bench.g_small (id int PRIMARY KEY, name text, n int)"
  sql "INSERT INTO bench.g_small SELECT g, 'row ' || g, g FROM generate_series(1, $G_SMALL_ROWS) g"
  sql "VACUUM ANALYZE bench.g_big"
  sql "VACUUM ANALYZE bench.g_small"
  sql "CREATE VIEW bench.g_big_view AS SELECT * FROM bench.g_big"
  sql "CREATE VIEW bench.g_small_view AS SELECT * FROM bench.g_small"
  {
    echo
    echo "## The grid (G)"
    echo
    echo "| Table | Step | s | Rows in the model | Peak RSS MiB | Note |"
    echo "|---|---|---:|---:|---:|---|"
  } >"$GRID"
  say "G: the grid model"
  run_grid_table g_big data "$G_BIG_ROWS values of 20 MiB, plain read (pages by key)"
  run_grid_table g_small - "$G_SMALL_ROWS small rows, plain read (pages by key)"
  run_grid_table g_big data "$G_BIG_ROWS values of 20 MiB, filtered (editable, held cursor of prefixes)" filtered
  run_grid_table g_small - "$G_SMALL_ROWS small rows, filtered (editable, held cursor)" filtered
  run_grid_table g_big data "$G_BIG_ROWS values of 20 MiB, view (read-only, held cursor)" view
  run_grid_table g_small - "$G_SMALL_ROWS small rows, view (read-only, held cursor)" view
  sql "DROP VIEW bench.g_big_view, bench.g_small_view"
  sql "DROP TABLE bench.g_big"
  sql "DROP TABLE bench.g_small"
  cat "$GRID" >&2
}

# --- the run ----------------------------------------------------------------
STARTED=$(date +%s)
LOAD_AT_START=$(cut -d' ' -f1-3 /proc/loadavg)
# Three runs of each case of S1 and S2 (of two, the median would be their mean,
# and one slow run on this machine's cold memory would count half), one of the
# memory check, whose point is the peak memory.
if wanted S1; then run_set S1 "$S1_ROWS" "$S1_SIZE" 3; fi
if wanted S2; then run_set S2 "$S2_ROWS" "$S2_SIZE" 3; fi
if wanted M && [ "$PROGRAM_CASES" -eq 1 ]; then
  RUNS=1
  run_memory_check
fi
if wanted G; then run_grid_set; fi

MACHINE=$WORK/machine.md
{
  echo "Run: $(date '+%Y-%m-%d %H:%M') ($([ "$QUICK" -eq 1 ] && echo 'quick' || echo 'full') run of $SETS, seed $SEED, $((($(date +%s) - STARTED) / 60)) minutes of measuring), commit $(git rev-parse --short HEAD 2>/dev/null || echo unknown)."
  echo
  echo "Machine: $(nproc) CPUs ($(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)), $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory, $(uname -sr)."
  echo "Load average (1, 5, 15 min) at the start: $LOAD_AT_START; at the end: $(cut -d' ' -f1-3 /proc/loadavg). Other work on the machine slows the cases it overlaps."
  echo "Disk under $WORK: $(df -hT "$WORK" | awk 'NR == 2 { print $2 ", " $3 " (" $1 ")" }')."
  echo "Server: $(sql 'SELECT version()' | cut -d, -f1), on 127.0.0.1; fsync=on, synchronous_commit=on, shared_buffers=2GB, max_wal_size=16GB; a CHECKPOINT and a sync before every run."
} >"$MACHINE"

mkdir -p "$ROOT/bench/out"
OUT=$ROOT/bench/out/results-$(date +%Y%m%d-%H%M%S).md
say "results ($OUT)"
"${CHECK[@]}" report "$RESULTS" "$MACHINE" "$OUT" || fail "see above"
tee -a "$OUT" <"$GRID"
