#!/usr/bin/env bash
# Takes docs/screenshot.png: the window on the tour script after a parse (F8),
# on a private X server (Xvfb) with private settings, so it can be rerun
# anywhere and never touches the user's own settings.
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

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/corvalis" "$home/.local/share" "$home/odbc"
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
wid=$(xdotool search --sync --onlyvisible --name '^Corvalis' | head -1)
# Let the first layout and paint settle, then parse the way a user does.
sleep 1
xdotool windowfocus --sync "$wid"
xdotool key F8
sleep 1
import -window "$wid" "$OUT"
TAKE
chmod +x "$home/take.sh"

env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home" \
    ODBCSYSINI="$home/odbc" ODBCINI="$home/odbc/odbc.ini" \
    CVLS="$cvls" ROOT="$root" OUT="$root/docs/screenshot.png" \
    xvfb-run -a -s "-screen 0 1024x768x24" "$home/take.sh"
echo "screenshot: wrote docs/screenshot.png" >&2
