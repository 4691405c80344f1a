#!/usr/bin/env bash
# Runs every test suite in scripts/suites in order; each suite is a script that exits 0 when it passes.
set -u
cd "$(dirname "$0")/.."
passed=0
failed=0
failures=()
for suite in scripts/suites/*.sh; do
  name=$(basename "$suite" .sh)
  echo "=== suite $name"
  if bash "$suite"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    failures+=("$name")
  fi
done
[ $failed -gt 0 ] && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ $failed -eq 0 ]
