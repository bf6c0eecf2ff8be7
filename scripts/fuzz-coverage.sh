#!/usr/bin/env bash
# How much of the code each fuzz target is there for its corpus reaches: builds the targets with
# source-based coverage (the fuzz-coverage preset), runs each once over everything its corpus
# holds (the seeds, past faults and what scripts/fuzz.sh runs have found in build/fuzz/corpus/),
# and prints llvm-cov's line coverage of the files that target reads with.
#
#   scripts/fuzz-coverage.sh [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/fuzz-targets.sh
dravel_install_missing "${dravel_fuzz_packages[@]}"

# The code each target is there to test.
declare -A sources=(
  [client_frame]="core/src/protocol/messages.cpp"
  [server_frame]="core/src/protocol/messages.cpp"
  [saved_game]="app/engine/saved_game.cpp app/engine/local_game.cpp app/engine/undo_log.cpp"
  [preferences]="app/engine/storage.cpp app/engine/game_settings.cpp"
  [neural_model]="core/src/neural_ai.cpp"
  [atlas]="app/art/card_art_utils.cpp"
  [texts]="app/texts/src/texts.cpp"
  [room]="server/src/room.cpp server/src/deck_commitment.cpp"
)
names=("$@")
[ ${#names[@]} -eq 0 ] && names=("${dravel_fuzz_targets[@]}")

cmake --preset fuzz-coverage >/dev/null
cmake --build --preset fuzz-coverage --target fuzzers
out=build/fuzz-coverage/profiles
mkdir -p "$out"
printf '%-14s %8s %8s  %s\n' target inputs lines% files
for name in "${names[@]}"; do
  if [ -z "${sources[$name]:-}" ]; then
    echo "fuzz_$name: no files to measure are named in scripts/fuzz-coverage.sh" >&2
    exit 1
  fi
  inputs=()
  for d in "build/fuzz/corpus/$name" "fuzz/corpus/$name" "fuzz/regressions/$name"; do
    [ -d "$d" ] && inputs+=("$d")
  done
  count=$(find "${inputs[@]}" -type f | wc -l)
  rm -f "$out/$name"-*.profraw
  # -runs=0: run every input once and stop.
  QT_QPA_PLATFORM=offscreen LLVM_PROFILE_FILE="$out/$name-%p.profraw" \
    "build/fuzz-coverage/fuzz/fuzz_$name" -runs=0 -rss_limit_mb=4096 -timeout=60 \
    "${inputs[@]}" >"$out/$name.log" 2>&1
  llvm-profdata-16 merge -sparse "$out/$name"-*.profraw -o "$out/$name.profdata"
  # shellcheck disable=SC2086 # the list of files is split on purpose
  percent=$(llvm-cov-16 report "build/fuzz-coverage/fuzz/fuzz_$name" \
              -instr-profile="$out/$name.profdata" ${sources[$name]} |
            awk '$1 == "TOTAL" { print $10 }')
  printf '%-14s %8s %8s  %s\n' "$name" "$count" "$percent" "${sources[$name]}"
done
