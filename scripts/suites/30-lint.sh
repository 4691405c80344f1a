#!/usr/bin/env bash
# clang-tidy's bug-prone and performance checks (.clang-tidy) over every C++ file of ours in the compile database
# of the build folder in use; any finding fails.
set -eu
cd "$(dirname "$0")/../.."
build=${VELARIN_BUILD_DIR:-build${CI:+-ci}}
[ -f "$build/compile_commands.json" ] || { echo "no compile database in $build: build first" >&2; exit 1; }
exec run-clang-tidy-14 -quiet -p "$build" -j 2 "^$PWD/(shell|service)/.*\.cpp$"
