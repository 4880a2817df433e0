#!/bin/bash
# Seeds a configuration folder for PGQuenby with the sandbox's logon as its one
# recent connection, so that the logon dialog opens filled with it: server,
# port, database, user and password (the password in plain text, which the
# logon-option file allows; the sandbox's password is a throwaway one). The
# values come from PGQ_TEST_HOST, PGQ_TEST_PORT, PGQ_TEST_DB, PGQ_TEST_USER and
# PGQ_TEST_PASSWORD, as scripts/pg-start.sh prints them.
# Usage: scripts/sandbox-config.sh CONFIG_HOME
# CONFIG_HOME is what the program is then given as XDG_CONFIG_HOME: a folder of
# the sandbox, never the user's. A folder that already holds recent
# connections is refused, so nobody's logons are replaced.
set -euo pipefail
CONFIG_HOME=${1:?configuration folder, given to the program as XDG_CONFIG_HOME}
: "${PGQ_TEST_HOST:?}" "${PGQ_TEST_PORT:?}" "${PGQ_TEST_DB:?}" "${PGQ_TEST_USER:?}"
: "${PGQ_TEST_PASSWORD?}"

FOLDER=$CONFIG_HOME/PGQuenby
LIST=$FOLDER/recent_postgres_list.txt
OPTIONS=$FOLDER/Postgres_sandbox.ini
if [ -e "$LIST" ]; then
  echo "sandbox-config.sh: $LIST exists; not replacing its connections" >&2
  exit 1
fi
for value in "$PGQ_TEST_HOST" "$PGQ_TEST_PORT" "$PGQ_TEST_DB" "$PGQ_TEST_USER" \
  "$PGQ_TEST_PASSWORD"; do
  # A line break would end the INI value and the list line early.
  if [[ $value == *$'\n'* || $value == *$'\r'* ]]; then
    echo "sandbox-config.sh: a logon value holds a line break" >&2
    exit 1
  fi
done

umask 077
mkdir -p "$FOLDER"
chmod 0700 "$FOLDER"
# The program's own files end their lines with CR LF.
printf '%s\r\n' \
  '[Postgres]' \
  'SavePassword=1' \
  'PasswordEncrypted=0' \
  "Password=$PGQ_TEST_PASSWORD" \
  'UseUnicode=1' \
  'UseSSH=0' \
  'DBType=PostgreSQL' \
  "Server=$PGQ_TEST_HOST" \
  "Port=$PGQ_TEST_PORT" \
  "Username=$PGQ_TEST_USER" \
  "Database=$PGQ_TEST_DB" >"$OPTIONS"
# "time|logon-option file|description", the description as the program words a
# connection: user@server:port:database.
printf '%s|%s|%s@%s:%s:%s\r\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$OPTIONS" \
  "$PGQ_TEST_USER" "$PGQ_TEST_HOST" "$PGQ_TEST_PORT" "$PGQ_TEST_DB" >"$LIST"
