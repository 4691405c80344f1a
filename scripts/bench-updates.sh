#!/usr/bin/env bash
# Figures of the update component (never asserted): verification throughput of a 50 MB artifact beside plain
# hashing, and the time from "Installer" to the switched tree for a release of the build's own tree.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
build=$VELARIN_BUILD_DIR
cmake --build "$build" --target update_bench >/dev/null
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$build/velarin" "$tree/"
cp -r "$build/desktop-service" "$tree/"
echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg)"
scripts/with-display.sh --isolated "$build"/shell/tests/updates/update_bench "$tree"
