#!/usr/bin/env bash
# cvls-run against the floor of the SQLite ODBC driver on the benchmarks'
# million rows (integer, text, real, text): `cvls-run --format csv` against
# bare-fetch (a bare block-fetch loop, no output) on one thread, and the same
# loop on a second thread while the first waits, the way cvls-run runs with
# its signal watcher beside it. Every side gets the driver's row-by-row mode
# (StepAPI=1), as cvls-run asks for it when it streams. All to /dev/null;
# the tools take turns, RUNS times (default 7), and the medians of wall and
# processor time (user + system) are printed with their ratios. On a shared
# machine the processor-time ratios are the ones to read.
#   compare-sqlite.sh [BUILD_DIR]     (BARE_FETCH, CVLS_RUN override the paths)
set -euo pipefail
build=${1:-build-bench}
cd "$(dirname "$0")/.."
run=${CVLS_RUN:-$(pwd)/$build/app/cvls-run}
bare=${BARE_FETCH:-$(pwd)/$build/bench/bare-fetch}
[ -x "$run" ] || { echo "compare-sqlite: $run not built" >&2; exit 2; }
[ -x "$bare" ] || { echo "compare-sqlite: $bare not built" >&2; exit 2; }
driver=""
for candidate in /usr/lib/*/odbc/libsqlite3odbc.so; do
  [ -f "$candidate" ] && { driver=$candidate; break; }
done
[ -n "$driver" ] || { echo "compare-sqlite: SQLite ODBC driver not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini"
: > "$work/odbcinst.ini"; : > "$work/odbc.ini"
data="$(pwd)/$build/bench-data"
big=$(bash bench/make-bench-data.sh "$data" "$run")
query="select id, name, price, note from big"
echo "$query" > "$work/query.sql"
connect="Driver=$driver;Database=$big"

cvls_csv() { "$run" --connect "$connect" --format csv "$work/query.sql" 2>/dev/null; }
bare_one() { "$bare" "$connect;StepAPI=1" "$query"; }
bare_two() { "$bare" "$connect;StepAPI=1" "$query" --thread; }

# shellcheck source=bench/timing.sh
. bench/timing.sh
median_cpu_in_turns "${RUNS:-7}" cvls_csv bare_one bare_two
printf 'csv of 1,000,000 rows (integer, text, real, text) from SQLite, medians of %s runs in turns:\n' "${RUNS:-7}"
printf '  %-34s %8s %8s\n' "" "wall s" "cpu s"
printf '  %-34s %8.3f %8.3f\n' "cvls-run" "${wallOf[cvls_csv]}" "${cpuOf[cvls_csv]}" \
  "bare loop, one thread" "${wallOf[bare_one]}" "${cpuOf[bare_one]}" \
  "bare loop, on a second thread" "${wallOf[bare_two]}" "${cpuOf[bare_two]}"
printf '  cvls-run / one-thread loop: %sx wall, %sx cpu (goal: at most 1.15x)\n' \
  "$(ratio "${wallOf[cvls_csv]}" "${wallOf[bare_one]}")" "$(ratio "${cpuOf[cvls_csv]}" "${cpuOf[bare_one]}")"
printf '  cvls-run / two-thread loop: %sx wall, %sx cpu\n' \
  "$(ratio "${wallOf[cvls_csv]}" "${wallOf[bare_two]}")" "$(ratio "${cpuOf[cvls_csv]}" "${cpuOf[bare_two]}")"
printf '  the second thread costs the loop %sx cpu\n' "$(ratio "${cpuOf[bare_two]}" "${cpuOf[bare_one]}")"
