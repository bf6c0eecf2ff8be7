#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset: clang, libFuzzer, ASan + UBSan) and runs each for
# SECONDS (default 60) on its corpus: the seeds in fuzz/corpus/<name>, the inputs of past faults
# in fuzz/regressions/<name>, and what earlier runs found (build/fuzz/corpus/<name>).
#
#   scripts/fuzz.sh [SECONDS] [NAME...]     e.g. scripts/fuzz.sh 20, scripts/fuzz.sh 1800 saved_game
#
# Runs at the lowest priority, one target at a time. A crash, leak or sanitizer report stops
# the run with a non-zero exit; the input is kept in build/fuzz/artifacts/<name>/ — replay it
# with build/fuzz/fuzz/fuzz_<name> <file>, then add it to fuzz/regressions/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/fuzz-targets.sh
dravel_install_missing "${dravel_fuzz_packages[@]}"

seconds=${1:-60}
shift || true
names=("$@")
[ ${#names[@]} -eq 0 ] && names=("${dravel_fuzz_targets[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers

status=0
for name in "${names[@]}"; do
  work=build/fuzz/corpus/$name
  artifacts=build/fuzz/artifacts/$name
  mkdir -p "$work" "$artifacts"
  mapfile -t seeds < <(dravel_fuzz_seed_dirs "$name")
  inputs=("$work" "${seeds[@]}")
  max_len=$(dravel_fuzz_max_len "$name")
  echo "== fuzz_$name: ${seconds}s"
  # New inputs go into the first folder (the build tree's); the seeds are only read.
  if ! QT_QPA_PLATFORM=offscreen nice -n 19 "build/fuzz/fuzz/fuzz_$name" \
      -dict=fuzz/dravel.dict -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
      -rss_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$artifacts/" \
      "${inputs[@]}" >"build/fuzz/fuzz_$name.log" 2>&1; then
    echo "fuzz_$name FAILED; see build/fuzz/fuzz_$name.log and $artifacts/" >&2
    grep -E "^(==[0-9]+==ERROR|SUMMARY|.*fuzzer: )" "build/fuzz/fuzz_$name.log" | head -5 >&2 || true
    status=1
  fi
  grep -E "stat::(number_of_executed_units|average_exec_per_sec)" "build/fuzz/fuzz_$name.log" || true
done
exit $status
