#!/usr/bin/env bash
# The real app (build/velarin) under Xvfb, driven by WebKitWebDriver; stub services, private data folders.
set -eu
cd "$(dirname "$0")/../.."
exec scripts/with-display.sh --isolated node --test --test-concurrency=1 tests/e2e/
