#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite headless: once as built for
# use (build-tests, with the benchmarks), then once more with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), where any
# report fails the run.
# Usage: scripts/test.sh [all|plain|sanitize]   (default: all)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
which="${1:-all}"
case "$which" in all|plain|sanitize) ;; *) echo "usage: $0 [all|plain|sanitize]" >&2; exit 2 ;; esac
export QT_QPA_PLATFORM=offscreen

run() {
  local build="$1"; shift
  "$here/scripts/setup.sh" "$build" "$@"
  (cd "$build" && ctest --output-on-failure --parallel "$(nproc)")
}

if [ "$which" != sanitize ]; then
  run "$here/build-tests" -DTELVORA_TESTS=ON -DTELVORA_BENCH=ON
fi
if [ "$which" != plain ]; then
  run "$here/build-asan" -DTELVORA_TESTS=ON -DTELVORA_BENCH=OFF -DTELVORA_SANITIZE=ON
fi
