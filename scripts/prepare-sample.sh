#!/usr/bin/env bash
# Prepares what the sample needs in the build folder: the SQLite database
# (sample/sample.sqlite, created when missing) and an ODBC configuration of
# its own (odbc/odbcinst.ini with the driver "SQLite3", odbc/odbc.ini with the
# data source "Corvalis Sample" for that database). Point ODBCSYSINI at that
# folder and ODBCINI at its odbc.ini to use it; the user's own ODBC files are
# never read for writing nor changed.
# Usage: scripts/prepare-sample.sh [build-dir]; prints the ODBC folder.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
run="$build/app/cvls-run"
[ -x "$run" ] || { echo "prepare-sample: build the programs first (make build)" >&2; exit 2; }

driver=""
for candidate in /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so; do
  if [ -f "$candidate" ]; then driver=$candidate; break; fi
done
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
write "$odbc/odbcinst.ini" <<INI
[SQLite3]
Description=SQLite3 ODBC driver
Driver=$driver
INI
write "$odbc/odbc.ini" <<INI
[Corvalis Sample]
Description=The Corvalis tour database
Driver=SQLite3
Database=$db
INI

echo "$odbc"
