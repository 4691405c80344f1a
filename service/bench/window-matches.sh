#!/usr/bin/env bash
# Figures of the tracking-service stand-in: GET /window-matches with 12 tables under 13 concurrent pollers
# (the main window and 12 overlays), measured from another process on loopback. Prints, never asserts.
# Usage: service/bench/window-matches.sh [build folder, default the preset's]
set -eu
cd "$(dirname "$0")/../.."
. scripts/lib/build.sh
build=${1:-$VELARIN_BUILD_DIR}
service="$build/desktop-service/velarin-hud-service"
[ -x "$build/service-stand-in/velarin-hud-service" ] && service="$build/service-stand-in/velarin-hud-service"
bench="$build/service-bench/velarin-service-bench"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Twelve tables: the demo tables, cloned as needed, on fixed windows so no display is needed.
python3 - "$work/scenario.json" <<'PY'
import copy, importlib.util, json, sys
spec = importlib.util.spec_from_file_location("demo", "service/demo/make_scenario.py")
demo = importlib.util.module_from_spec(spec)
spec.loader.exec_module(demo)
scenario = demo.scenario()
scenario["simulation"]["hand_interval_ms"] = 1000  # hands keep ending while it is measured
source = scenario["tables"]
tables = []
for index in range(12):
    table = copy.deepcopy(source[index % len(source)])
    table["table_identifier"] += f" #{index + 1}"
    table["window"]["handle"] = 1000 + index
    for hand in table["hands"]:
        hand["storage_hand_id"] += f"#{index + 1}"
    tables.append(table)
scenario["tables"] = tables
json.dump(scenario, open(sys.argv[1], "w"))
PY

mkfifo "$work/stdin"
VELARIN_SERVICE_PORT=0 VELARIN_SERVICE_DATA="$work/data" VELARIN_SERVICE_SCENARIO="$work/scenario.json" \
  "$service" <"$work/stdin" >"$work/stdout" 2>"$work/log" &
pid=$!
exec 3>"$work/stdin"  # held open: the service runs until it is closed
for _ in $(seq 100); do grep -q VELARIN_READY "$work/stdout" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/log" | head -1)
size=$(curl -s "http://127.0.0.1:$port/window-matches" | wc -c)
echo "tracking-service stand-in: 12 tables, $size bytes per answer"
"$bench" "$port" /window-matches 13 10
echo "resident memory after the run: $(( $(ps -o rss= -p "$pid") / 1024 )) MiB"
started=$(date +%s%N)
exec 3>&-
wait "$pid"
echo "end after stdin closed: $(( ($(date +%s%N) - started) / 1000000 )) ms"
