#!/usr/bin/env bash
# Takes docs/screenshot.png: the window after running the tour script on the
# sample database, connected through the connection dialog as a user does
# (Enter on "Corvalis Sample", F5, Ignore & Continue at the failing statement),
# with the rows of a query in the data pane. On a private X server (Xvfb) with
# private settings and the sample's own ODBC configuration
# (scripts/prepare-sample.sh), so it never touches the user's own files.
# Usage: scripts/screenshot.sh [build-dir]
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
root=$(pwd)
cvls="$root/$build/app/cvls"
[ -x "$cvls" ] || { echo "screenshot: build the program first (make build)" >&2; exit 2; }
for tool in xvfb-run xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

odbc=$(bash scripts/prepare-sample.sh "$build")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/corvalis" "$home/.local/share"
# A window of 960 x 680 pixels (15 twips each) at the screen's corner.
cat >"$home/.config/corvalis/settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Pellandine\Corvalis]
"WinPosX"=dword:00000000
"WinPosY"=dword:00000000
"WinPosWidth"=dword:00003840
"WinPosHeight"=dword:000027d8
REG

cat >"$home/take.sh" <<'TAKE'
#!/usr/bin/env bash
set -euo pipefail
"$CVLS" "$ROOT/sample/tour.sql" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
# Waits for a window with this exact title and gives it the keyboard.
window() {
  local id
  id=$(xdotool search --sync --onlyvisible --name "^$1\$" | head -1)
  xdotool windowfocus --sync "$id"
  # Mapped is not yet ready for keys.
  sleep 0.5
  echo "$id"
}
gone() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "screenshot: \"$1\" did not close" >&2
  return 1
}
wid=$(xdotool search --sync --onlyvisible --name '^Corvalis' | head -1)
sleep 1
# Becoming active opens the connection dialog; "Corvalis Sample" is selected.
xdotool windowfocus --sync "$wid"
window 'Open an ODBC Connection' >/dev/null
xdotool key Return
gone 'Open an ODBC Connection'
xdotool windowfocus --sync "$wid"
xdotool key F5
# The tour's seventh statement fails on purpose: Ignore All, and go on.
window 'SQL Error' >/dev/null
xdotool key alt+i
# The mnemonic clicks the button a moment later, as if pressed and let go.
sleep 0.5
xdotool key Return
window 'Execution Report' >/dev/null
xdotool key Return
gone 'Execution Report'
xdotool windowfocus --sync "$wid"
# The sixth statement's tab (the rows per city), then its rows.
xdotool mousemove --window "$wid" "$TAB_X" "$TAB_Y" click 1
sleep 0.5
xdotool key F11
sleep 1
import -window "$wid" "$OUT"
TAKE
chmod +x "$home/take.sh"

env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home" \
    ODBCSYSINI="$odbc" ODBCINI="$odbc/odbc.ini" TAB_X="${TAB_X:-478}" TAB_Y="${TAB_Y:-487}" \
    CVLS="$cvls" ROOT="$root" OUT="$root/docs/screenshot.png" \
    xvfb-run -a -s "-screen 0 1024x768x24" "$home/take.sh"
echo "screenshot: wrote docs/screenshot.png" >&2
