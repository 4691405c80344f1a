#!/usr/bin/env bash
# The Windows build (velarin.exe, its DLLs, the installer) and its tests: cross-built with mingw-w64 (the win
# preset, or win-ci when CI is set), run under Wine on a private virtual display.
set -eu
cd "$(dirname "$0")/../.."
. scripts/lib/build.sh
build_windows
exec scripts/with-display.sh tests/wine/run-under-wine.sh ctest --preset "$VELARIN_WIN_PRESET"
