#!/usr/bin/env bash
# Runs every test suite in scripts/suites in order; each suite is a script that exits 0 when it passes. A suite
# marked "# test.sh: beside the others" (one that only waits and watches, on its own display and network) starts
# first and runs in the background; its output comes at the end. Ends with each suite's time and the whole, from
# the start of `make test` (VELARIN_TEST_START, set by the Makefile, so the installation and the build count too).
set -u
cd "$(dirname "$0")/.."
start=${VELARIN_TEST_START:-$(date +%s)}
passed=0
failed=0
failures=()
times=()
build_seconds=$(($(date +%s) - start))
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

record() { # name, seconds, exit status
  if [ "$3" -eq 0 ]; then
    passed=$((passed + 1))
    verdict=passed
  else
    failed=$((failed + 1))
    failures+=("$1")
    verdict=FAILED
  fi
  times+=("$(printf '%-16s %6s s  %s' "$1" "$2" "$verdict")")
}

beside=()
for suite in scripts/suites/*.sh; do
  grep -qx '# test.sh: beside the others' "$suite" || continue
  name=$(basename "$suite" .sh)
  beside+=("$name")
  (
    began=$(date +%s)
    bash "$suite" >"$logs/$name.log" 2>&1
    status=$?
    echo "$status $(($(date +%s) - began))" >"$logs/$name.result"
  ) &
done

for suite in scripts/suites/*.sh; do
  grep -qx '# test.sh: beside the others' "$suite" && continue
  name=$(basename "$suite" .sh)
  echo "=== suite $name"
  began=$(date +%s)
  bash "$suite"
  status=$?  # taken before anything else runs: the time's command substitution would reset it
  record "$name" $(($(date +%s) - began)) "$status"
done

wait
for name in "${beside[@]}"; do
  echo "=== suite $name (beside the others)"
  cat "$logs/$name.log"
  status=1 seconds=0
  [ -f "$logs/$name.result" ] && read -r status seconds <"$logs/$name.result"
  record "$name" "$seconds" "$status"
done

echo "=== times"
printf '%-16s %6s s\n' "install, build" "$build_seconds"
printf '%s\n' "${times[@]}"
printf '%-16s %6s s  (load average %s)\n' "whole" $(($(date +%s) - start)) "$(cut -d' ' -f1-3 /proc/loadavg)"
[ $failed -gt 0 ] && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ $failed -eq 0 ]
