#!/usr/bin/env bash
# The Windows build (velarin.exe, its DLLs, the installer) and its tests: cross-built with mingw-w64 into
# build-win/, run under Wine on a private virtual display.
set -eu
cd "$(dirname "$0")/../.."
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVELARIN_WERROR="$([ -n "${CI:-}" ] && echo ON || echo OFF)" >/dev/null
cmake --build build-win --parallel 2
exec scripts/with-display.sh tests/wine/run-under-wine.sh ctest --test-dir build-win --output-on-failure --timeout 120
