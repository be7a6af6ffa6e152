#!/usr/bin/env bash
# cvls-run against unixODBC's isql on the same SQLite data, through a private
# ODBC configuration (ODBCSYSINI / ODBCINI in a temp folder):
#   1. a million rows (integer, text, real, text) as CSV to /dev/null, both
#      tools reading the same DSN entry; once more with StepAPI=1 in that
#      entry, so both get the driver's row-by-row mode (cvls-run asks for it
#      in its own connection string when the entry does not say);
#   2. 10,000 single-row INSERTs, split at GO for cvls-run, one per line for
#      isql -b.
# Prints the best of RUNS (default 3) timings and the ratios.
set -euo pipefail
build=${1:-build-bench}
cd "$(dirname "$0")/.."
run="$(pwd)/$build/app/cvls-run"
command -v isql >/dev/null || { echo "compare-isql: isql (package unixodbc) not found" >&2; exit 2; }

driver=""
for candidate in /usr/lib/*/odbc/libsqlite3odbc.so; do
  [ -f "$candidate" ] && { driver=$candidate; break; }
done
[ -n "$driver" ] || { echo "compare-isql: SQLite ODBC driver not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
data="$(pwd)/$build/bench-data"
mkdir -p "$data"
big="$data/big-1m.sqlite"
printf '[SQLite3]\nDriver=%s\n' "$driver" > "$work/odbcinst.ini"
cat > "$work/odbc.ini" <<INI
[cvlsbig]
Driver=SQLite3
Database=$big
[cvlsbigstep]
Driver=SQLite3
Database=$big
StepAPI=1
[cvlsins]
Driver=SQLite3
Database=$work/ins.sqlite
INI

bash bench/make-bench-data.sh "$data" "$run" >/dev/null

now() { date +%s.%N; }
runs=${RUNS:-3}
best() { # command... ; prints the best of $runs wall times in seconds
  local b=""
  for _ in $(seq 1 "$runs"); do
    local t0 t1 d
    t0=$(now); "$@"; t1=$(now)
    d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    if [ -z "$b" ] || awk -v d="$d" -v b="$b" 'BEGIN { exit !(d < b) }'; then b=$d; fi
  done
  printf '%.3f' "$b"
}

query="select id, name, price, note from big"
echo "$query" > "$work/query.sql"
for dsn in cvlsbig cvlsbigstep; do
  cvls_csv() { "$run" --dsn "$dsn" --format csv "$work/query.sql" >/dev/null 2>&1; }
  isql_csv() { echo "$query" | isql -b -d, "$dsn" >/dev/null; }
  t_cvls=$(best cvls_csv)
  t_isql=$(best isql_csv)
  ratio=$(awk -v a="$t_isql" -v b="$t_cvls" 'BEGIN { print a / b }')
  printf 'csv of 1,000,000 rows, DSN %s: cvls-run %ss, isql %ss: cvls-run %.2fx faster (goal: at least 2x)\n' \
    "$dsn" "$t_cvls" "$t_isql" "$ratio"
done

# JSON holds the whole result before writing it; isql has no JSON, so its CSV
# time of the same run is the base.
cvls_json() { "$run" --dsn cvlsbig --format json "$work/query.sql" >/dev/null 2>&1; }
isql_csv() { echo "$query" | isql -b -d, cvlsbig >/dev/null; }
t_cvls=$(best cvls_json)
t_isql=$(best isql_csv)
ratio=$(awk -v a="$t_cvls" -v b="$t_isql" 'BEGIN { print a / b }')
printf 'json of 1,000,000 rows, DSN cvlsbig: cvls-run %ss, isql (csv) %ss: %.2fx the time of isql\n' \
  "$t_cvls" "$t_isql" "$ratio"

: > "$work/ins-go.sql"; : > "$work/ins-lines.sql"
for i in $(seq 1 10000); do
  echo "insert into t values ($i, 'row $i')" >> "$work/ins-lines.sql"
done
sed 's/$/\nGO/' "$work/ins-lines.sql" > "$work/ins-go.sql"
fresh() { rm -f "$work/ins.sqlite"; echo "create table t(a integer, b text)" | isql -b cvlsins >/dev/null; }
cvls_ins() { fresh; "$run" --dsn cvlsins "$work/ins-go.sql" >/dev/null; }
isql_ins() { fresh; isql -b cvlsins < "$work/ins-lines.sql" >/dev/null; }
t_cvls=$(best cvls_ins)
t_isql=$(best isql_ins)
ratio=$(awk -v a="$t_cvls" -v b="$t_isql" 'BEGIN { print a / b }')
printf '10,000 INSERTs (each timing includes a fresh table): cvls-run %ss, isql %ss: %.2fx the time of isql (goal: at most 1.1x)\n' \
  "$t_cvls" "$t_isql" "$ratio"
