#!/usr/bin/env bash
# Builds the fuzz targets of the sanitizer build (build-asan/: clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for FUZZ_SECONDS seconds (default 60) on a scratch copy of its seed
# corpus, printing runs, runs per second and findings. A finding's input is kept in build-asan/findings/; the
# script then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build.sh
seconds=${FUZZ_SECONDS:-60}

build_sanitized fuzz

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p build-asan/findings
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
targets=(build-asan/fuzz/fuzz_*)
[ -e "${targets[0]}" ] || { echo "no fuzz target in build-asan/fuzz" >&2; exit 1; }

# Runs one target; leaves its line of figures in $scratch/<name>.result and its findings in build-asan/findings/.
fuzz_one() {
  local target=$1 what corpus room seeds status runs rate findings
  what=$(basename "$target")
  what=${what#fuzz_}
  corpus="$scratch/$what"
  mkdir -p "$corpus" "$scratch/$what-artifacts"
  for seeds in shell/fuzz/corpus/"$what" service/fuzz/corpus/"$what"; do
    [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  done
  # The history parsers also start from the small real files beside the checkout, when they are there.
  room=${what%_history}
  if [ "$room" != "$what" ] && [ -d "../shared/hands/$room" ]; then
    find "../shared/hands/$room" -type f -size -16k -exec cp {} "$corpus"/ \;
  fi
  status=0
  "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 -rss_limit_mb=2048 \
    -artifact_prefix="$scratch/$what-artifacts/" "$corpus" >"$scratch/$what.log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$what.log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$scratch/$what.log" | tail -1)
  findings=$(find "$scratch/$what-artifacts" -type f | wc -l)
  if [ "$status" -ne 0 ] && [ "$findings" -eq 0 ]; then findings=1; fi
  printf '%-24s %12s %10s %9s\n' "fuzz_$what" "${runs:-?}" "${rate:-?}" "$findings" >"$scratch/$what.result"
  if [ "$findings" -gt 0 ]; then
    cp -r "$scratch/$what-artifacts"/. build-asan/findings/ 2>/dev/null || true
    cp "$scratch/$what.log" "build-asan/findings/fuzz_$what.log"
    grep -m1 -A30 -E '^==[0-9]+==|runtime error|^[a-z ]+: ' "$scratch/$what.log" >&2 || tail -40 "$scratch/$what.log" >&2
  fi
}

# Each target is single-threaded: JOBS of them run side by side.
for target in "${targets[@]}"; do
  while [ "$(jobs -pr | wc -l)" -ge "${JOBS:-2}" ]; do wait -n || true; done
  fuzz_one "$target" &
done
wait

printf '%-24s %12s %10s %9s\n' target runs runs/s findings
total_findings=0
for target in "${targets[@]}"; do
  what=$(basename "$target")
  line=$(cat "$scratch/${what#fuzz_}.result" 2>/dev/null || printf '%-24s %12s %10s %9s' "$what" ? ? 1)
  echo "$line"
  total_findings=$((total_findings + ${line##* }))
done
echo "fuzzing: ${#targets[@]} targets, ${seconds} s each, $total_findings findings"
[ "$total_findings" -eq 0 ]
