#!/usr/bin/env bash
# Sets up, builds and starts Telvora.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build" -DTELVORA_TESTS=OFF
exec "$here/build/telvora" "$@"
