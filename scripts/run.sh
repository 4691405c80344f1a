#!/usr/bin/env bash
# Starts build/velarin (the Makefile builds it first) and keeps running until Velarin exits.
# Without a display it opens a virtual one (Xvfb + openbox + xcompmgr) and, once the main window shows, writes a
# screenshot to shots/velarin-main.png.
set -u
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  VELARIN_VIRTUAL_DISPLAY=1 exec scripts/with-display.sh "$0" "$@"
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT
trap 'kill -INT "$app" 2>/dev/null' INT TERM

"${VELARIN_BUILD_DIR:-build}/velarin" &
app=$!

# The built-in stand-in service comes with demo tables for its overlays to sit on.
service_folder="${VELARIN_BUILD_DIR:-build}/desktop-service"
if [ -f "$service_folder/built-in-stand-in" ]; then
  "$service_folder/velarin-demo-tables" "$service_folder/demo-scenario.json" &
  pids+=($!)
fi

main_window=""
for _ in $(seq 300); do
  main_window=$(xdotool search --onlyvisible --name '^Velarin$' 2>/dev/null | head -1)
  [ -n "$main_window" ] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done

if [ -n "$main_window" ] && [ -n "${VELARIN_VIRTUAL_DISPLAY:-}" ]; then
  sleep 2  # let the page paint its first screen
  mkdir -p shots
  import -window root shots/velarin-main.png && echo "screenshot: $(pwd)/shots/velarin-main.png"
fi

wait "$app"
code=$?
while kill -0 "$app" 2>/dev/null; do  # a forwarded Ctrl+C interrupted the first wait
  wait "$app"
  code=$?
done
echo "Velarin exited with code $code"
exit $code
