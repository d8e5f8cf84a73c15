#!/usr/bin/env bash
# Installs what building Telvora needs on Debian, then configures and builds.
# Usage: scripts/setup.sh BUILD_DIR [extra cmake options]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"; shift || true

packages=(g++ cmake ninja-build pkg-config libsqlite3-dev qt6-base-dev qt6-base-dev-tools
          libgl1-mesa-dev libbenchmark-dev adwaita-icon-theme unicode-data)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

cmake -S "$here" -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)"
