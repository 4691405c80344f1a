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

# The built-in stand-in service comes with demo tables for its overlays to sit on.
service_folder="$build/desktop-service"
if [ -f "$service_folder/built-in-stand-in" ]; then
  "$service_folder/velarin-demo-tables" "$service_folder/demo-scenario.json" &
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
