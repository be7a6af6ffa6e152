#!/usr/bin/env bash
# Prepares what the sample needs in the build folder: the SQLite database
# (sample/sample.sqlite, created when missing) and an ODBC configuration of
# its own (odbc/odbc.ini with the data source "Corvalis Sample" for that
# database; odbc/odbcinst.ini with every installed driver the sample's
# connection dialog may use: "SQLite3", the MDBTools driver under the name
# "Microsoft Access Driver (*.mdb)" for the dialog's Access type, and the
# PostgreSQL and MariaDB drivers for typed connection strings). Point ODBCSYSINI at that
# folder and ODBCINI at its odbc.ini to use it; the user's own ODBC files are
# never read for writing nor changed.
# Usage: scripts/prepare-sample.sh [build-dir]; prints the ODBC folder.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
run="$build/app/cvls-run"
[ -x "$run" ] || { echo "prepare-sample: build the programs first (make build)" >&2; exit 2; }

# The driver library of that file name, where the package put it; empty when
# it is not installed.
find_driver() {
  local candidate
  for candidate in /usr/lib/*/odbc/"$1" /usr/lib/odbc/"$1" /usr/local/lib/odbc/"$1"; do
    if [ -f "$candidate" ]; then echo "$candidate"; return; fi
  done
}

driver=$(find_driver libsqlite3odbc.so)
if [ -z "$driver" ]; then
  echo "prepare-sample: the SQLite ODBC driver (package libsqliteodbc) is not installed" >&2
  exit 2
fi

mkdir -p "$build/sample" "$build/odbc"
db="$(cd "$build/sample" && pwd)/sample.sqlite"
odbc="$(cd "$build/odbc" && pwd)"

if [ ! -s "$db" ]; then
  echo "prepare-sample: creating $db" >&2
  rm -f "$db.part"
  "$run" --connect "Driver=$driver;Database=$db.part" sample/create-sample.sql >/dev/null
  mv "$db.part" "$db"
fi

# Written whole and renamed into place, so a stopped run leaves no half file.
write() {
  cat >"$1.part"
  mv "$1.part" "$1"
}
# One section per installed driver; a driver that is not installed is left
# out, and the dialog then says which package brings it.
drivers() {
  printf '[SQLite3]\nDescription=SQLite3 ODBC driver\nDriver=%s\n' "$driver"
  local name file library
  while IFS='|' read -r name file; do
    library=$(find_driver "$file")
    [ -n "$library" ] && printf '\n[%s]\nDescription=%s\nDriver=%s\n' "$name" "$name" "$library"
  done <<'LIST'
Microsoft Access Driver (*.mdb)|libmdbodbcW.so
PostgreSQL Unicode|psqlodbcw.so
MariaDB Unicode|libmaodbc.so
LIST
  return 0
}
drivers | write "$odbc/odbcinst.ini"
write "$odbc/odbc.ini" <<INI
[Corvalis Sample]
Description=The Corvalis tour database
Driver=SQLite3
Database=$db
INI

echo "$odbc"
