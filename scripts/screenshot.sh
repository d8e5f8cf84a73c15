#!/usr/bin/env bash
# Takes the README's screenshot of the main window: builds Telvora, starts
# the real program on a virtual X display (Xvfb) with a private settings
# store and lets it save a picture of its own window.
# Usage: scripts/screenshot.sh [CARD_FILE]   (CARD_FILE: a .ddb to reopen)
# TELVORA_BUILD names the build folder (default: build).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/resources/screenshots/main-window.png"

need=()
for p in xvfb xauth; do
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
  file="$(realpath "$1")"
  printf '[Load]\nPath=%s\nName=%s\nIndex=1\n' "$file" "$(basename "$file")" > "$home/config/Telvora/Telvora.conf"
fi

mkdir -p "$(dirname "$out")"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home" \
TELVORA_SCREENSHOT="$out" \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/telvora"
echo "saved $out"
