#!/usr/bin/env bash
# The end-to-end test code's lint and format, then the real app (velarin of the build folder in use) under Xvfb,
# driven by WebKitWebDriver; stub services, private data folders.
set -eu
cd "$(dirname "$0")/../.."
(cd tests/e2e && npm run --silent lint && npm run --silent format)
scripts/with-display.sh --isolated node --test --test-concurrency=1 tests/e2e/
# The overlay windows' own checks under the other window managers, one pass each, without a compositor as they
# come: what is drawn must then be only what the shapes let through
for window_manager in fluxbox icewm i3; do
  scripts/with-display.sh --isolated --wm "$window_manager" --no-compositor node --test tests/e2e/overlay.test.mjs
done
