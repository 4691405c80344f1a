#!/usr/bin/env bash
# Every fuzz target for 15 s (FUZZ_SECONDS; `make fuzz` runs them for a minute each), in a private network
# namespace; fails on any finding.
set -eu
cd "$(dirname "$0")/../.."
export FUZZ_SECONDS="${FUZZ_SECONDS:-15}"
exec unshare -n bash -c 'ip link set lo up && exec "$0"' scripts/fuzz.sh
