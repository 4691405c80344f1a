#!/usr/bin/env bash
# The end-to-end test code's lint and format, then the real app (velarin of the build folder in use) under Xvfb,
# driven by WebKitWebDriver; stub services, private data folders.
set -eu
cd "$(dirname "$0")/../.."
(cd tests/e2e && npm run --silent lint && npm run --silent format)
scripts/with-display.sh --isolated node --test --test-concurrency=1 tests/e2e/
# Under the other window managers, one pass each, two at a time (each on its own display and network; the
# checks mostly wait): the overlay windows' own checks, without a compositor as fluxbox, icewm and i3 come (what is
# drawn must then be only what the shapes let through), and the whole HUD, also under i3 in its tiled mode (it lays
# out the tables and the main window itself). mutter keeps override-redirect windows above all it manages: there an
# overlay is hidden while a window covers it.
passes=()
for window_manager in fluxbox icewm i3; do
  passes+=("--wm $window_manager --no-compositor overlay")
done
passes+=("--wm xfwm4 overlay")
for window_manager in fluxbox icewm i3 i3-tiled xfwm4 mutter; do
  passes+=("--wm $window_manager hud")
done
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run_pass() { # index, then the display options and the test file's name
  local index=$1 file=${*: -1}
  set -- "${@:2:$#-2}"
  if scripts/with-display.sh --isolated "$@" node --test "tests/e2e/$file.test.mjs" >"$logs/$index" 2>&1; then
    echo "passed: $file.test.mjs $*"
  else
    echo "FAILED: $file.test.mjs $*"
    cat "$logs/$index"
    return 1
  fi
}
failed=0
running=0
for index in "${!passes[@]}"; do
  if [ $running -ge 2 ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  # shellcheck disable=SC2086 # the options split into words
  run_pass "$index" ${passes[$index]} &
  running=$((running + 1))
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
