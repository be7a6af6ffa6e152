#!/usr/bin/env bash
# Creates the benchmarks' database, a million rows (integer, text, real, text)
# in table big, as DIR/big-1m.sqlite, through cvls-run and the SQLite ODBC
# driver; does nothing when it is there already. Both the benchmark program
# and compare-isql.sh call this, so they measure the same data.
#   make-bench-data.sh DIR CVLS_RUN
set -euo pipefail
dir=$1
run=$2
big="$dir/big-1m.sqlite"
[ -s "$big" ] && { echo "$big"; exit 0; }
mkdir -p "$dir"

driver=""
for candidate in /usr/lib/*/odbc/libsqlite3odbc.so; do
  [ -f "$candidate" ] && { driver=$candidate; break; }
done
[ -n "$driver" ] || { echo "make-bench-data: SQLite ODBC driver not installed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/make.sql" <<'SQL'
create table big(id integer, name text, price real, note text)
GO
with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000)
insert into big select x, 'name ' || x, x * 0.25, 'note text for row number ' || x from c
SQL
rm -f "$big.part"
"$run" --connect "Driver=$driver;Database=$big.part" "$work/make.sql" >/dev/null
mv "$big.part" "$big"
echo "$big"
