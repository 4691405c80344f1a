#!/usr/bin/env bash
# Runs every test suite in scripts/suites in order; each suite is a script that exits 0 when it passes. Ends with
# each suite's time and the whole, from the start of `make test` (VELARIN_TEST_START, set by the Makefile, so the
# installation and the build count too).
set -u
cd "$(dirname "$0")/.."
start=${VELARIN_TEST_START:-$(date +%s)}
passed=0
failed=0
failures=()
times=()
build_seconds=$(($(date +%s) - start))
for suite in scripts/suites/*.sh; do
  name=$(basename "$suite" .sh)
  echo "=== suite $name"
  began=$(date +%s)
  if bash "$suite"; then
    passed=$((passed + 1))
    verdict=passed
  else
    failed=$((failed + 1))
    failures+=("$name")
    verdict=FAILED
  fi
  times+=("$(printf '%-16s %6s s  %s' "$name" $(($(date +%s) - began)) "$verdict")")
done
echo "=== times"
printf '%-16s %6s s\n' "install, build" "$build_seconds"
printf '%s\n' "${times[@]}"
printf '%-16s %6s s  (load average %s)\n' "whole" $(($(date +%s) - start)) "$(cut -d' ' -f1-3 /proc/loadavg)"
[ $failed -gt 0 ] && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ $failed -eq 0 ]
