#!/usr/bin/env bash
# The end-to-end test code's lint and format, then the real app (velarin of the build folder in use) under Xvfb,
# driven by WebKitWebDriver; stub services, private data folders.
set -eu
cd "$(dirname "$0")/../.."
(cd tests/e2e && npm run --silent lint && npm run --silent format)
scripts/with-display.sh --isolated node --test --test-concurrency=1 tests/e2e/
# Under the other window managers, one pass each: the overlay windows' own checks, without a compositor as
# fluxbox, icewm and i3 come (what is drawn must then be only what the shapes let through), and the whole HUD.
# mutter keeps override-redirect windows above all it manages: there an overlay is hidden while a window covers it.
for window_manager in fluxbox icewm i3; do
  scripts/with-display.sh --isolated --wm "$window_manager" --no-compositor node --test tests/e2e/overlay.test.mjs
done
scripts/with-display.sh --isolated --wm xfwm4 node --test tests/e2e/overlay.test.mjs
for window_manager in fluxbox icewm i3 xfwm4 mutter; do
  scripts/with-display.sh --isolated --wm "$window_manager" node --test tests/e2e/hud.test.mjs
done
