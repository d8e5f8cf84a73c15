#!/usr/bin/env bash
# Takes the README's screenshot of the main window: builds Telvora, starts
# the real program on a virtual X display (Xvfb) under a window manager
# (openbox) with a private settings store and lets it save a picture.
# Usage: scripts/screenshot.sh [--window card|quicksearch|wizard] [--out FILE] [--display :N] [CARD_FILE]
#   CARD_FILE: a .ddb to reopen; without one a small demo card file is
#   written and reopened on card 1204.
#   --window: opens that window too and saves the whole screen, window
#   manager frames included (default: the main window alone, for the README).
#   --out: where the picture goes (default resources/screenshots/main-window.png).
#   --display: the virtual display to use (default: the first free one).
# TELVORA_BUILD names the build folder (default: build).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/resources/screenshots/main-window.png"
window=""
display=(-a)
while [ $# -gt 0 ]; do
  case "$1" in
    --window) window="$2"; shift 2 ;;
    --out) out="$(realpath -m "$2")"; shift 2 ;;
    --display) display=(-n "${2#:}"); shift 2 ;;
    *) break ;;
  esac
done

need=()
for p in xvfb xauth openbox; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

build="${TELVORA_BUILD:-$here/build}"
"$here/scripts/setup.sh" "$build" -DTELVORA_TESTS=OFF

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config/Telvora"
if [ $# -ge 1 ]; then
  file="$(realpath "$1")"; index=1
else
  # The demo card file, written through the program's own card-file code.
  g++ -std=c++20 -fPIC -I"$here" $(pkg-config --cflags Qt6Widgets sqlite3) \
      "$here/scripts/demo-cardfile.cpp" -o "$home/demo-cardfile" \
      -Wl,--start-group "$build"/libtelvora_*.a -Wl,--end-group \
      $(pkg-config --libs Qt6Widgets sqlite3)
  file="$home/Shops.ddb"; index=1204
  "$home/demo-cardfile" "$file"
fi
printf '[Load]\nPath=%s\nName=%s\nIndex=%s\n' "$file" "$(basename "$file")" "$index" \
  > "$home/config/Telvora/Telvora.conf"

mkdir -p "$(dirname "$out")"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home"
export TELVORA_SCREENSHOT="$out" TELVORA_SCREENSHOT_WINDOW="$window" QT_QPA_PLATFORM=xcb
# The program starts once the window manager runs, as on a desktop.
xvfb-run "${display[@]}" -s "-screen 0 1024x768x24" \
  sh -c 'openbox >/dev/null 2>&1 & sleep 1; exec "$0"' "$build/telvora"
echo "saved $out"
