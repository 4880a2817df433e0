#!/bin/bash
# Stops and removes a cluster started by scripts/pg-start.sh.
DIR=${1:?folder of the cluster}
PGBIN=/usr/lib/postgresql/15/bin
if [ -d "$DIR/data" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$PGBIN/pg_ctl" -D "$DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  else
    "$PGBIN/pg_ctl" -D "$DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
fi
rm -rf "$DIR" "$DIR.initdb.log" "$DIR.pw"
