#!/usr/bin/env bash
# Starts the window program on the tour script with the sample's own ODBC
# configuration (scripts/prepare-sample.sh): the connection dialog that opens
# at start lists the data source "Corvalis Sample", Enter connects and F5 runs
# the tour. Only that configuration is listed; to use your own data sources,
# start build/app/cvls yourself (see the README).
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."

odbc=$(bash scripts/prepare-sample.sh "$build")
echo "run-sample: the data source \"Corvalis Sample\" is in $odbc/odbc.ini" >&2
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-sample: no display; try: xvfb-run -a make run, or scripts/screenshot.sh" >&2
  exit 2
fi
export ODBCSYSINI="$odbc" ODBCINI="$odbc/odbc.ini"
exec "$build/app/cvls" sample/tour.sql
