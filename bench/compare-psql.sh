#!/usr/bin/env bash
# cvls-run against psql on the same PostgreSQL data: a million rows (integer,
# text, numeric, text) as CSV to /dev/null, `cvls-run --format csv` through
# the PostgreSQL ODBC driver against `psql --csv -c` of the same query, in one
# run. A throw-away cluster is made as the tests make theirs (initdb into a
# temp folder, the server on 127.0.0.1, run as "postgres" when we are root);
# the ODBC configuration is private (ODBCSYSINI / ODBCINI in a temp folder).
# Prints the best of RUNS (default 3) wall times (the tools run in turns),
# with cvls-run also without the cursor, the peak memory (maximum
# resident set of /usr/bin/time -v) of each tool, and the ratios. EXTRA is
# appended to cvls-run's connection string (";UseDeclareFetch=0" shows the
# driver gathering the whole result first).
#   compare-psql.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build-bench}
cd "$(dirname "$0")/.."
run="$(pwd)/$build/app/cvls-run"
[ -x "$run" ] || { echo "compare-psql: $run not built" >&2; exit 2; }
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bin/initdb" ] || { echo "compare-psql: PostgreSQL server (package postgresql) not installed" >&2; exit 2; }
driver=""
for candidate in /usr/lib/*/odbc/psqlodbcw.so; do
  [ -f "$candidate" ] && { driver=$candidate; break; }
done
[ -n "$driver" ] || { echo "compare-psql: PostgreSQL ODBC driver (package odbc-postgresql) not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare-psql: /usr/bin/time (package time) not installed" >&2; exit 2; }

work=$(mktemp -d /tmp/cvls-bench-pg-XXXXXX)
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
stop() {
  as_pg "$bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT
[ "$(id -u)" = 0 ] && chown postgres: "$work"
chmod 700 "$work"
as_pg "$bin/initdb" -D "$work/data" -U postgres --auth=trust --encoding=UTF8 --no-locale --no-sync >/dev/null
port=""
for _ in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 30000))
  if as_pg "$bin/pg_ctl" -D "$work/data" -l "$work/log" -w -t 60 \
       -o "-p $candidate -k $work -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null; then
    port=$candidate; break
  fi
done
[ -n "$port" ] || { echo "compare-psql: the server did not start" >&2; exit 2; }

psql_cmd() { psql -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres "$@"; }
psql_cmd -c "create table big as select i as id, 'name ' || i as name, (i * 0.25)::numeric(12, 2) as price,
             'note text for row number ' || i as note from generate_series(1, 1000000) i" >/dev/null
psql_cmd -c "vacuum analyze big" >/dev/null

export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
mkdir -p "$ODBCSYSINI"
printf '[PostgreSQL Unicode]\nDriver=%s\n' "$driver" > "$ODBCSYSINI/odbcinst.ini"
: > "$ODBCINI"
query="select id, name, price, note from big"
echo "$query" > "$work/query.sql"
connect="Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=postgres;UID=postgres"

cvls_csv() { "$run" --connect "$connect${EXTRA:-}" --format csv "$work/query.sql" >/dev/null 2>&1; }
cvls_gathering() { "$run" --connect "$connect;UseDeclareFetch=0" --format csv "$work/query.sql" >/dev/null 2>&1; }
psql_csv() { psql_cmd --csv -c "$query" >/dev/null; }

# Both outputs must hold the same rows.
"$run" --connect "$connect" --format csv "$work/query.sql" 2>/dev/null | tr -d '\r' | tail -n +2 | md5sum > "$work/cvls.md5"
psql_cmd --csv -c "$query" | tail -n +2 | md5sum > "$work/psql.md5"
cmp -s "$work/cvls.md5" "$work/psql.md5" || echo "compare-psql: warning: the two outputs differ" >&2

# shellcheck source=bench/timing.sh
. bench/timing.sh
best_in_turns "${RUNS:-3}" cvls_csv psql_csv cvls_gathering
peak_kib() { # command... ; maximum resident set in KiB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'
}

t_cvls=${bestOf[cvls_csv]}
t_psql=${bestOf[psql_csv]}
t_gathering=${bestOf[cvls_gathering]}
m_cvls=$(peak_kib "$run" --connect "$connect${EXTRA:-}" --format csv "$work/query.sql")
m_gathering=$(peak_kib "$run" --connect "$connect;UseDeclareFetch=0" --format csv "$work/query.sql")
m_psql=$(peak_kib psql -X -q -h 127.0.0.1 -p "$port" -U postgres -d postgres --csv -c "$query")
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
printf 'csv of 1,000,000 rows (integer, text, numeric, text) from PostgreSQL:\n'
printf '  time: cvls-run %.3fs, psql %.3fs: %sx the time of psql (goal: at most 1.2x)\n' \
  "$t_cvls" "$t_psql" "$(ratio "$t_cvls" "$t_psql")"
printf '  peak memory: cvls-run %s MiB, psql %s MiB (goal for cvls-run: under 64 MiB)\n' "$(mib "$m_cvls")" "$(mib "$m_psql")"
printf '  without the cursor (UseDeclareFetch=0): cvls-run %.3fs (%sx psql), %s MiB\n' \
  "$t_gathering" "$(ratio "$t_gathering" "$t_psql")" "$(mib "$m_gathering")"
