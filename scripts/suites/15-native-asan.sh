#!/usr/bin/env bash
# The native unit tests and the service tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the asan preset, build-asan/): any finding fails its test. The end-to-end suites stay on the normal build.
set -eu
cd "$(dirname "$0")/../.."
cmake --preset asan >/dev/null
cmake --build build-asan --parallel 2
export ASAN_OPTIONS=abort_on_error=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
exec scripts/with-display.sh --isolated ctest --test-dir build-asan --output-on-failure -j2 --timeout 300
