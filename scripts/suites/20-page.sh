#!/usr/bin/env bash
# The page: type check, lint, format, unit tests, then browser tests against the built page.
# The browser tests run the tracking-service stand-in on 127.0.0.1:8100 (the page's fixed address),
# so they run in a private network namespace.
set -eu
cd "$(dirname "$0")/../../page"
# the three static checks are single-threaded: side by side they take the time of the slowest
pids=()
for check in typecheck lint format; do
  npm run --silent "$check" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
npm run --silent test
make --no-print-directory -C .. page  # built once: this does nothing after `make test` built it
export VELARIN_SERVICE_BIN="${VELARIN_SERVICE_BIN:-$PWD/../${VELARIN_BUILD_DIR:-build${CI:+-ci}}/desktop-service/velarin-hud-service}"
# Two halves side by side, each on its own display and network (its own 127.0.0.1:8100) and with its own
# stand-in folder: the tests mostly wait for the page's timers, so together they take little more than one half.
pids=()
for shard in 1/2 2/2; do
  half=${shard%/*}
  VELARIN_STAND_IN_FOLDER="$PWD/e2e-out/stand-in-$half" ../scripts/with-display.sh --isolated \
    npm run --silent e2e -- --shard="$shard" --output="e2e-out/test-results-$half" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
