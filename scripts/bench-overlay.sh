#!/usr/bin/env bash
# Prints the overlay commands' timings on private virtual displays: over X11 from the native build, then over
# user32/gdi32 under Wine from the cross build. Usage: scripts/bench-overlay.sh [native build folder]
set -eu
cd "$(dirname "$0")/.."
build=${1:-${VELARIN_BUILD_DIR:-build${CI:+-ci}}}
scripts/with-display.sh "$build/shell/tests/overlay/overlay_bench"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win --parallel 2 --target win32_bench >/dev/null
scripts/with-display.sh tests/wine/run-under-wine.sh wine build-win/tests/wine/win32_bench.exe
