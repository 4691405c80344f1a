#!/usr/bin/env bash
# The quick check while working (about a minute once built): the native and service tests of the build folder in
# use and the page's unit tests. `make test` runs these and every other suite.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
(cd page && npm run --silent test)
exec scripts/with-display.sh --isolated ctest --test-dir "$VELARIN_BUILD_DIR" --output-on-failure -j2
