#!/usr/bin/env bash
# Runs every test suite in scripts/suites in order; each suite is a script that exits 0 when it passes. A suite
# marked "# test.sh: beside the others" (one that only waits and watches, on its own display and network) starts
# first and runs in the background; its output comes at the end. One marked "# test.sh: beside the others, at the
# lowest priority" (work for the processor alone) does the same at nice 19, as do the builds of the Wine, sanitizer
# and fuzz suites: on a fresh machine they compile and check in the time the first suites leave idle. Ends with each
# suite's time and the whole, from the start of `make test` (VELARIN_TEST_START, set by the Makefile, so the
# installation and the build count too).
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

beside_mark='# test.sh: beside the others'
lowest_mark="$beside_mark, at the lowest priority"
beside=()
for suite in scripts/suites/*.sh; do
  niceness=0
  if grep -qx "$lowest_mark" "$suite"; then
    niceness=19
  elif ! grep -qx "$beside_mark" "$suite"; then
    continue
  fi
  name=$(basename "$suite" .sh)
  beside+=("$name")
  (
    began=$(date +%s)
    nice -n $niceness bash "$suite" >"$logs/$name.log" 2>&1
    status=$?
    echo "$status $(($(date +%s) - began))" >"$logs/$name.result"
  ) &
done
# The builds of the last suites, at the lowest priority in the time the first ones leave idle; a failure is the
# suite's to report, when its own build runs again.
(nice -n 19 bash -c '. scripts/lib/build.sh; build_windows; build_sanitized; build_sanitized fuzz' >/dev/null 2>&1 &)

for suite in scripts/suites/*.sh; do
  grep -qx -e "$beside_mark" -e "$lowest_mark" "$suite" && continue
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
