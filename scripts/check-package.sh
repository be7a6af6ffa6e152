#!/usr/bin/env bash
# Builds the .deb and checks it without installing it: its file list, the
# desktop entry (desktop-file-validate), both man pages (man -l, no
# warnings), the MIME file, and lintian (errors fail the check; deliberate
# tags would be overridden in packaging/deb/lintian-overrides with a reason).
#
#   scripts/check-package.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."

fail() { echo "check-package: $*" >&2; exit 1; }

for tool in cmake cpack dpkg-deb dpkg-shlibdeps desktop-file-validate man lintian xmllint; do
  command -v "$tool" >/dev/null || fail "$tool is missing (run scripts/install-deps.sh)"
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target cvls cvls-run cvls_icons cvls_manpages cvls_changelog

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/corvalis_${version}_${arch}.deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB) >"$build/cpack.log" 2>&1 || { cat "$build/cpack.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || fail "cpack made no $deb"
echo "check-package: built $deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"

# The file list: exactly these files, nothing more, nothing less.
expected="$work/expected"
{
  echo usr/bin/cvls
  echo usr/bin/cvls-run
  echo usr/share/applications/cvls.desktop
  echo usr/share/doc/corvalis/changelog.gz
  echo usr/share/doc/corvalis/copyright
  for size in 16 24 32 48 64 128 256; do
    echo "usr/share/icons/hicolor/${size}x${size}/apps/cvls.png"
  done
  echo usr/share/icons/hicolor/scalable/apps/cvls.svg
  [ -f packaging/deb/lintian-overrides ] && echo usr/share/lintian/overrides/corvalis
  echo usr/share/man/man1/cvls-run.1.gz
  echo usr/share/man/man1/cvls.1.gz
  echo usr/share/mime/packages/cvls.xml
} | LC_ALL=C sort >"$expected"
(cd "$work/root" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort >"$work/actual"
if ! diff -u "$expected" "$work/actual"; then
  fail "the package's file list differs from the expected one (- expected, + in the package)"
fi
echo "check-package: file list ok ($(wc -l <"$work/actual") files)"

# Control fields that matter to an installing user.
control=$(dpkg-deb -f "$deb")
for field in "Package: corvalis" "Version: $version" "Section: database"; do
  grep -qx "$field" <<<"$control" || fail "control field missing: $field"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libodbc2 libqt6widgets6 odbcinst; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
grep -q odbc-mdbtools <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks odbc-mdbtools"
echo "check-package: control ok (Depends: $depends)"

out=$(desktop-file-validate "$work/root/usr/share/applications/cvls.desktop" 2>&1) \
  && [ -z "$out" ] || fail "desktop-file-validate: $out"
echo "check-package: desktop entry ok"

xmllint --noout "$work/root/usr/share/mime/packages/cvls.xml" || fail "MIME file is not well-formed"
grep -q 'type="application/sql"' "$work/root/usr/share/mime/packages/cvls.xml" || fail "MIME file lacks application/sql"
echo "check-package: MIME file ok"

for page in cvls cvls-run; do
  file="$work/root/usr/share/man/man1/$page.1.gz"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null) || fail "man -l $page failed: $warnings"
  [ -z "$warnings" ] || fail "man page $page renders with warnings: $warnings"
done
echo "check-package: man pages ok"

# lintian: errors fail; warnings and notes are shown.
lintian_out=$(lintian --fail-on error --display-level '>=warning' "$deb" 2>&1) \
  || { echo "$lintian_out" >&2; fail "lintian reports errors"; }
lintian_out=$(grep -v "running with root privileges" <<<"$lintian_out" || true)
[ -z "$lintian_out" ] || echo "$lintian_out"
echo "check-package: lintian ok"
echo "check-package: $deb passed"
