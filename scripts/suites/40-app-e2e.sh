#!/usr/bin/env bash
# The end-to-end test code's lint and format, then the real app (velarin of the build folder in use) under Xvfb,
# driven by WebKitWebDriver; stub services, private data folders.
set -eu
cd "$(dirname "$0")/../.."
(cd tests/e2e && npm run --silent lint && npm run --silent format)
exec scripts/with-display.sh --isolated node --test --test-concurrency=1 tests/e2e/
