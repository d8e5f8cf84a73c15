#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build-tests" -DTELVORA_TESTS=ON -DTELVORA_BENCH=ON
export QT_QPA_PLATFORM=offscreen
cd "$here/build-tests"
ctest --output-on-failure --parallel "$(nproc)"
