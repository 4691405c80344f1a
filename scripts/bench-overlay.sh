#!/usr/bin/env bash
# Prints the overlay commands' timings on private virtual displays: over X11 from the native build, then over
# user32/gdi32 under Wine from the cross build. Usage: scripts/bench-overlay.sh [native build folder]
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
scripts/with-display.sh "${1:-$VELARIN_BUILD_DIR}/shell/tests/overlay/overlay_bench"
build_windows --target win32_bench >/dev/null
scripts/with-display.sh tests/wine/run-under-wine.sh wine "$VELARIN_WIN_BUILD_DIR/tests/wine/win32_bench.exe"
