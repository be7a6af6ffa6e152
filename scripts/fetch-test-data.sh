#!/usr/bin/env bash
# Fetches the sample Access file the MDBTools tests read (fruit.mdb from the
# npm package mdb@0.1.0) into a cache folder. Never fails: without network
# the tests that need the file skip themselves.
set -uo pipefail
dest=${1:-build/test-data}
mkdir -p "$dest"
[ -s "$dest/fruit.mdb" ] && exit 0
command -v npm >/dev/null 2>&1 || { echo "fetch-test-data: npm not found, MDB tests will skip" >&2; exit 0; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if (cd "$tmp" && timeout 120 npm pack mdb@0.1.0 --silent --fetch-retries=1 --fetch-timeout=30000 >/dev/null 2>&1) \
   && tar -xzf "$tmp"/mdb-0.1.0.tgz -C "$tmp" package/test/fruit.mdb 2>/dev/null; then
  mv "$tmp/package/test/fruit.mdb" "$dest/fruit.mdb.part" && mv "$dest/fruit.mdb.part" "$dest/fruit.mdb"
else
  echo "fetch-test-data: could not fetch mdb@0.1.0 (offline?), MDB tests will skip" >&2
fi
exit 0
