#!/usr/bin/env bash
# Native tests of build/ (GoogleTest via CTest), in a private network namespace and on a private display.
set -eu
cd "$(dirname "$0")/../.."
exec scripts/with-display.sh --isolated ctest --test-dir build --output-on-failure -j2
