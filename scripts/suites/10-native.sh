#!/usr/bin/env bash
# Native tests of the build folder of the preset in use (GoogleTest via CTest), in a private network namespace and
# on a private display.
set -eu
cd "$(dirname "$0")/../.."
. scripts/lib/build.sh
exec scripts/with-display.sh --isolated ctest --test-dir "$VELARIN_BUILD_DIR" --output-on-failure -j2
