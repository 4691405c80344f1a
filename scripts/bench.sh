#!/usr/bin/env bash
# Prints the shell's figures (never asserts): bridge round trip, start to main page loaded, memory of the
# process tree. Uses build/velarin (or $VELARIN_BINARY) on a private display and network namespace.
set -eu
cd "$(dirname "$0")/.."
scripts/with-display.sh --isolated node page/scripts/figures.mjs
scripts/bench-overlay.sh
service/bench/window-matches.sh
exec scripts/with-display.sh --isolated node tests/e2e/shell.bench.mjs
