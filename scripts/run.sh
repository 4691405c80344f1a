#!/usr/bin/env bash
# Starts velarin from the build folder of the preset in use (the Makefile builds it first) and keeps running until
# Velarin exits.
# Without a display it opens a virtual one (Xvfb + openbox + xcompmgr) and writes screenshots of the main window
# and of the HUD over the demo tables to shots/.
set -u
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  VELARIN_VIRTUAL_DISPLAY=1 exec scripts/with-display.sh "$0" "$@"
fi

. scripts/lib/build.sh
build=$VELARIN_BUILD_DIR
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT
trap 'kill -INT "$app" 2>/dev/null' INT TERM

# Once the service answers, the rooms' sources become the demo's folders, as a player sets his own.
set_demo_sources() {
  local hands=$1 room body
  for _ in $(seq 600); do
    curl -sf http://127.0.0.1:8100/health >/dev/null && break
    sleep 0.1
  done
  for room in winamax pokerstars; do
    body=$(python3 -c 'import json, sys; print(json.dumps({"path": sys.argv[1]}))' "$hands/$room")
    curl -sf -X PUT -H 'Content-Type: application/json' -d "$body" "http://127.0.0.1:8100/sources/$room" >/dev/null ||
      echo "could not set the $room folder of the demo"
  done
}

# The built-in service comes with demo tables that play for real: they write their hands as the rooms' clients do
# into a folder of the demo, which the service imports like a player's. The demo keeps its own service data and no
# scenario tables, so a player's own folders and notes stay untouched.
service_folder="$build/desktop-service"
if [ -f "$service_folder/built-in-stand-in" ]; then
  demo=$(realpath -m "$build/demo")  # the service runs in its own folder
  mkdir -p "$demo/hands/winamax" "$demo/hands/pokerstars"
  echo '{"tables": []}' >"$demo/no-tables.json"
  export VELARIN_SERVICE_DATA="$demo/service-data" VELARIN_SERVICE_SCENARIO="$demo/no-tables.json"
  "$service_folder/velarin-demo-tables" "$service_folder/demo-scenario.json" "$demo/hands" &
  pids+=($!)
  set_demo_sources "$demo/hands" &
  pids+=($!)
fi

if [ -n "${VELARIN_VIRTUAL_DISPLAY:-}" ]; then
  # Without a screen, a script plays the newcomer: it switches the HUD on for both rooms and hovers a marker,
  # writing shots/velarin-main.png and shots/velarin-hud.png.
  node scripts/hud-shots.mjs "$build/velarin" shots &
else
  "$build/velarin" &
fi
app=$!

wait "$app"
code=$?
while kill -0 "$app" 2>/dev/null; do  # a forwarded Ctrl+C interrupted the first wait
  wait "$app"
  code=$?
done
echo "Velarin exited with code $code"
exit $code
