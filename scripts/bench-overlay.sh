#!/usr/bin/env bash
# Prints the overlay commands' timings on a private virtual display. Usage: scripts/bench-overlay.sh [build folder]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
exec scripts/with-display.sh "$build/tests/native/overlay/overlay_bench"
