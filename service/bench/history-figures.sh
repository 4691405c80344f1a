#!/usr/bin/env bash
# History figures of the tracking service (prints, never asserts): import rate and its ratio to the floor, database
# size, resident memory, idle CPU with both folders watched, GET /window-matches with 12 tables of 9 real players.
# Usage: service/bench/history-figures.sh [build folder, default the preset's]
# VELARIN_BENCH_HANDS: hands in the database for the memory and /window-matches figures (default 400 000; the
# first import is always 200 000 hands of 10 000 files).
set -eu
cd "$(dirname "$0")/../.."
. scripts/lib/build.sh
build=${1:-$VELARIN_BUILD_DIR}
service="$build/desktop-service/velarin-hud-service"
[ -x "$build/service-stand-in/velarin-hud-service" ] && service="$build/service-stand-in/velarin-hud-service"
python3 service/bench/history_figures.py "$service" "$build/service-bench/velarin-history-bench" 200000 \
  "${VELARIN_BENCH_HANDS:-400000}"
