#!/usr/bin/env bash
# Runs the real app for MINUTES (default 10) over twelve moving table windows with the stand-in's simulation and
# real pointer moves, samples memory, files, threads and X resources every 10 s, and ends with a table and a
# verdict (exit 1 on a leak or an error). Private display and network namespace. Usage: scripts/soak.sh [MINUTES]
set -eu
cd "$(dirname "$0")/.."
exec scripts/with-display.sh --isolated node tests/e2e/soak.mjs "${1:-10}"
