#!/bin/bash
# Installs what is needed, builds, starts a throwaway PostgreSQL (and later an
# sshd) on loopback, and runs every test twice: a warnings-as-errors build and
# an AddressSanitizer/UndefinedBehaviorSanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

bash scripts/install-deps.sh

JOBS=$(nproc)
configure_and_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPGQ_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

if command -v clang-format >/dev/null 2>&1; then
  files=$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 2>/dev/null || true)
  if [ -n "$files" ]; then
    # shellcheck disable=SC2086
    clang-format --dry-run --Werror $files
  fi
fi

python3 scripts/check-layers.py

configure_and_build build
configure_and_build build-asan -DPGQ_SANITIZE=ON

WORK=$(mktemp -d /tmp/pgquenby-test.XXXXXX)
chmod 0755 "$WORK"
cleanup() {
  scripts/pg-stop.sh "$WORK/pg" || true
  if [ -f "$WORK/sshd.pid" ]; then kill "$(cat "$WORK/sshd.pid")" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

eval "$(scripts/pg-start.sh "$WORK/pg")"
if [ -x scripts/sshd-start.sh ]; then
  eval "$(scripts/sshd-start.sh "$WORK/ssh")"
fi

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build --output-on-failure -j "$JOBS" || status=1
ctest --test-dir build-asan --output-on-failure -j "$JOBS" || status=1
exit $status
