#!/usr/bin/env bash
# The native unit tests and the service tests again, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset, build-asan/, which builds only what the tests run): any finding
# fails its test. The end-to-end suites stay on the normal build, and so do the include-layering probes (a
# compile, not a run) and the adapter tests' repeats under other window managers (same code as under openbox).
set -eu
cd "$(dirname "$0")/../.."
. scripts/lib/build.sh
build_sanitized
exec scripts/with-display.sh --isolated ctest --preset asan
