#!/usr/bin/env bash
# Figures of the tracking-service stand-in with the seven demo tables on its own virtual display: idle CPU of the
# service and of the X server, move-to-match delay, GET /health latency with 50 slow clients, end after stdin
# closed with a slow client; then the same end seen from the real app, its main window closed by the user.
# Prints, never asserts.
# Usage: service/bench/service-figures.sh [build folder, default the preset's]
set -eu
cd "$(dirname "$0")/../.."
. scripts/lib/build.sh
build=${1:-$VELARIN_BUILD_DIR}
service="$build/desktop-service/velarin-hud-service"
[ -x "$build/service-stand-in/velarin-hud-service" ] && service="$build/service-stand-in/velarin-hud-service"
echo "tracking-service stand-in, load average $(cut -d' ' -f1-3 /proc/loadavg)"
python3 service/bench/service_figures.py "$service" "$build/desktop-service/velarin-demo-tables" \
  "$build/desktop-service/demo-scenario.json"
VELARIN_BINARY="$build/velarin" scripts/with-display.sh --isolated node tests/e2e/shutdown.bench.mjs
