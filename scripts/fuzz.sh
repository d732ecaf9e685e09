#!/usr/bin/env bash
# make fuzz: runs every fuzz target built in BUILD for SECONDS each, JOBS at a time (niced).
# Each target starts from its seeds (tests/fuzz/corpus/NAME) and keeps what it finds in
# BUILD/fuzz/corpus/NAME, so a later run goes on from there; a crash is saved in
# BUILD/fuzz/crash/ and fails the run. Prints per target: executions, edges (cov), crashes.
# Usage: scripts/fuzz.sh BUILD SECONDS JOBS [TARGET...]
set -euo pipefail
build=$1
seconds=$2
jobs=$3
shift 3
here=$(cd "$(dirname "$0")/.." && pwd)
out="$build/fuzz"
mkdir -p "$out/corpus" "$out/crash" "$out/log"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$here"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

run_one() {
  local name=$1
  local seeds=("$here/tests/fuzz/corpus/$name")
  # The example programs are .ram files: they seed the record reader and the program check too.
  case "$name" in fuzz_ram_record | fuzz_program_check) seeds+=("$here/examples") ;; esac
  mkdir -p "$out/corpus/$name"
  touch "$out/log/$name.start"
  nice -n 10 "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/crash/$name-" \
    "$out/corpus/$name" "${seeds[@]}" >"$out/log/$name.log" 2>&1 || true
}
export -f run_one
export build seconds here out

echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time (logs in $out/log)"
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'

status=0
printf '%-20s %14s %8s %8s\n' target executions edges crashes
for name in "${targets[@]}"; do
  log="$out/log/$name.log"
  execs=$(awk '/stat::number_of_executed_units:/ { print $2 }' "$log" | tail -n1)
  edges=$(grep -oE 'cov: [0-9]+' "$log" | tail -n1 | awk '{ print $2 }')
  crashes=$(find "$out/crash" -name "$name-*" -newer "$out/log/$name.start" 2>/dev/null | wc -l)
  printf '%-20s %14s %8s %8s\n' "$name" "${execs:-?}" "${edges:-?}" "$crashes"
  if [ "$crashes" -ne 0 ] || [ -z "$execs" ]; then status=1; fi
done
exit $status
