#!/usr/bin/env bash
# Every fuzz target for 60 s (FUZZ_SECONDS), in a private network namespace; fails on any finding.
set -eu
cd "$(dirname "$0")/../.."
export FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
exec unshare -n bash -c 'ip link set lo up && exec "$0"' scripts/fuzz.sh
