#!/usr/bin/env bash
# Creates the sample SQLite database in the build folder when it is missing,
# then opens the tour script in the window program. The SQLite ODBC driver is
# named by its file in a typed connection string, so no ODBC configuration
# (the user's or the system's) is read or written.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
run="$build/app/cvls-run"

driver=""
for candidate in /usr/lib/*/odbc/libsqlite3odbc.so /usr/lib/odbc/libsqlite3odbc.so; do
  if [ -f "$candidate" ]; then driver=$candidate; break; fi
done
if [ -z "$driver" ]; then
  echo "run-sample: the SQLite ODBC driver (package libsqliteodbc) is not installed" >&2
  exit 2
fi

mkdir -p "$build/sample"
db="$(cd "$build/sample" && pwd)/sample.sqlite"
connect="Driver=$driver;Database=$db"

if [ ! -s "$db" ]; then
  echo "run-sample: creating $db" >&2
  rm -f "$db.part"
  "$run" --connect "Driver=$driver;Database=$db.part" sample/create-sample.sql >/dev/null
  mv "$db.part" "$db"
fi

echo "run-sample: the sample database is $db" >&2
echo "run-sample: its connection string is $connect" >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-sample: no display; try: xvfb-run -a make run, or scripts/screenshot.sh" >&2
  exit 2
fi
exec "$build/app/cvls" sample/tour.sql
