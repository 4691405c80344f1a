#!/usr/bin/env bash
# clang-tidy's bug-prone and performance checks (.clang-tidy) over our C++ files in the compile database of the
# build folder in use, two at a time; any finding fails. A file whose inputs are those it last passed with on this
# machine keeps that verdict.
# test.sh: beside the others, at the lowest priority
set -eu
cd "$(dirname "$0")/../.."
. scripts/lib/build.sh
[ -f "$VELARIN_BUILD_DIR/compile_commands.json" ] || { echo "no compile database in $VELARIN_BUILD_DIR: build first" >&2; exit 1; }
exec python3 scripts/clang-tidy-changed.py "$VELARIN_BUILD_DIR"
