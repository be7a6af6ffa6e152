#!/usr/bin/env bash
# Installs every build, test and run dependency from Debian's packages.
# Idempotent: does nothing when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  unixodbc unixodbc-dev
  libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libfuzzer-14-dev
  libsqliteodbc odbc-postgresql postgresql odbc-mdbtools mdbtools odbc-mariadb mariadb-server
  shared-mime-info desktop-file-utils librsvg2-bin
  dpkg-dev lintian man-db libxml2-utils
  xvfb xauth imagemagick xdotool fonts-dejavu-core adwaita-icon-theme
  ca-certificates
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm (only for fetching a sample .mdb in the tests) may come from outside Debian;
# the Debian package conflicts with such a nodejs, so take it only when absent.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "install-deps: installing ${missing[*]}" >&2
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
