#!/usr/bin/env bash
# cvls-run against the floor and the everyday client on the same MariaDB
# data: a million rows (integer, text, decimal, text), `cvls-run --format
# csv` through MariaDB's ODBC driver, against bare-fetch (a bare block-fetch
# loop over the same driver binding 8-bit text, built beside the benchmarks)
# and `mariadb --batch`, all to /dev/null, in one run. A throw-away server is
# made as the tests make theirs (mariadb-install-db into a temp folder, the
# server on 127.0.0.1); the ODBC configuration is private. Prints the best
# of RUNS (default 3) wall times, the runs taken in turns, and the ratios.
#   compare-mariadb.sh [BUILD_DIR]     (BARE_FETCH overrides the loop's path)
set -euo pipefail
build=${1:-build-bench}
cd "$(dirname "$0")/.."
run="$(pwd)/$build/app/cvls-run"
bare=${BARE_FETCH:-$(pwd)/$build/bench/bare-fetch}
[ -x "$run" ] || { echo "compare-mariadb: $run not built" >&2; exit 2; }
[ -x "$bare" ] || { echo "compare-mariadb: $bare not built" >&2; exit 2; }
for program in mariadbd mariadb-install-db mariadb-admin mariadb; do
  command -v "$program" >/dev/null || [ -x "/usr/sbin/$program" ] ||
    { echo "compare-mariadb: $program (package mariadb-server) not installed" >&2; exit 2; }
done
driver=""
for candidate in /usr/lib/*/odbc/libmaodbc.so; do
  [ -f "$candidate" ] && { driver=$candidate; break; }
done
[ -n "$driver" ] || { echo "compare-mariadb: MariaDB ODBC driver (package odbc-mariadb) not installed" >&2; exit 2; }
PATH=$PATH:/usr/sbin

work=$(mktemp -d /tmp/cvls-bench-maria-XXXXXX)
server=""
stop() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
as_user=()
[ "$(id -u)" = 0 ] && as_user=(--user=root)
mariadb-install-db --no-defaults --datadir="$work/data" --auth-root-authentication-method=normal \
  --skip-test-db --skip-name-resolve "${as_user[@]}" >/dev/null 2>&1
port=""
for _ in 1 2 3 4 5; do
  candidate=$((20000 + RANDOM % 30000))
  mariadbd --no-defaults --datadir="$work/data" --socket="$work/sock" --port="$candidate" \
    --bind-address=127.0.0.1 --pid-file="$work/pid" --skip-name-resolve --innodb-buffer-pool-size=64M \
    "${as_user[@]}" >"$work/log" 2>&1 &
  server=$!
  if mariadb-admin --no-defaults --socket="$work/sock" --user=root --wait=60 --connect-timeout=2 ping >/dev/null 2>&1 &&
     kill -0 "$server" 2>/dev/null; then
    port=$candidate; break
  fi
  kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; server=""
done
[ -n "$port" ] || { echo "compare-mariadb: the server did not start" >&2; exit 2; }

password="pw-$RANDOM$RANDOM"
root() { mariadb --no-defaults --socket="$work/sock" --user=root "$@"; }
root -e "create database cvls character set utf8mb4;
         create user 'bench'@'127.0.0.1' identified by '$password';
         grant all on cvls.* to 'bench'@'127.0.0.1';"
root -D cvls -e "create table big(id int, name varchar(40), price decimal(12, 2), note varchar(60)) character set utf8mb4;
                 insert into big select seq, concat('name ', seq), seq * 0.25, concat('note text for row number ', seq)
                 from seq_1_to_1000000;"

export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
mkdir -p "$ODBCSYSINI"
printf '[MariaDB Unicode]\nDriver=%s\n' "$driver" > "$ODBCSYSINI/odbcinst.ini"
: > "$ODBCINI"
query="select id, name, price, note from big"
echo "$query" > "$work/query.sql"
connect="Driver={MariaDB Unicode};Server=127.0.0.1;Port=$port;Database=cvls;UID=bench"
export CVLS_BENCH_PASSWORD=$password

cvls_csv() { "$run" --connect "$connect" --password-env CVLS_BENCH_PASSWORD --format csv "$work/query.sql" >/dev/null 2>&1; }
bare_loop() { "$bare" "$connect;PWD={$password};CHARSET=utf8mb4" "$query" >/dev/null; }
client() { MYSQL_PWD=$password mariadb --no-defaults -h 127.0.0.1 -P "$port" -u bench -D cvls --batch -e "$query" >/dev/null; }

# shellcheck source=bench/timing.sh
. bench/timing.sh
best_in_turns "${RUNS:-3}" cvls_csv bare_loop client
printf 'csv of 1,000,000 rows (integer, text, decimal, text) from MariaDB:\n'
printf '  cvls-run %.3fs, bare 8-bit block-fetch loop %.3fs, mariadb --batch %.3fs\n' \
  "${bestOf[cvls_csv]}" "${bestOf[bare_loop]}" "${bestOf[client]}"
printf '  cvls-run: %sx the bare loop (goal: at most 1.25x), %sx the client (goal: at most 1.5x)\n' \
  "$(ratio "${bestOf[cvls_csv]}" "${bestOf[bare_loop]}")" "$(ratio "${bestOf[cvls_csv]}" "${bestOf[client]}")"
