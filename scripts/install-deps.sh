#!/bin/bash
# Installs every Debian 12 package the build, the program, the tests and the
# benchmarks need. Safe to run again: it returns at once when all is there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format
  qt6-base-dev qt6-base-dev-tools libqt6network6 libqt6widgets6 libqt6test6
  libqscintilla2-qt6-dev qt6-image-formats-plugins qt6-qpa-plugins
  libgl1-mesa-dev
  libpq-dev postgresql postgresql-client
  libssh-dev openssh-server openssh-client sshpass
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  procps time python3 xxd
  xvfb xauth x11-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

# The clusters online now ("VERSION NAME" a line); empty without PostgreSQL.
online_clusters() {
  if command -v pg_lsclusters >/dev/null 2>&1; then
    pg_lsclusters -h 2>/dev/null | awk '$4 ~ /^online/ { print $1 " " $2 }' | sort
  fi
}

before=$(online_clusters)
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"

# Installing the server package starts a cluster of its own, which nothing
# here needs (the tests start theirs). Only that one is stopped: a server that
# was running before is somebody's database.
comm -13 <(echo "$before") <(online_clusters) | while read -r version name; do
  if [ -n "$version" ]; then
    $SUDO pg_ctlcluster "$version" "$name" stop || true
  fi
done
