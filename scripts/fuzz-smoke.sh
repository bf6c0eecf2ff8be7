#!/usr/bin/env bash
# The fuzz smoke (meant for CI): every fuzz target for a fixed number of inputs from a fixed seed on its checked-in
# corpus (about 20 s each on two cores), so a run is repeatable: the same code gives the same
# verdict. Longer, open-ended runs: scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/fuzz-targets.sh
dravel_install_missing "${dravel_fuzz_packages[@]}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers

# Inputs per target, each about 20 s at the rates measured on the CI machine.
# saved_game and room play whole games per input, so they run fewer inputs in their 20 s.
declare -A inputs_of=([client_frame]=12000 [server_frame]=12000 [preferences]=600 [neural_model]=6000
                      [atlas]=12000 [texts]=40000 [saved_game]=2000 [room]=200)
status=0
for name in "${dravel_fuzz_targets[@]}"; do
  runs=${inputs_of[$name]:-}
  if [ -z "$runs" ]; then
    echo "fuzz_$name has no input count in scripts/fuzz-smoke.sh" >&2
    status=1
    continue
  fi
  work=$(mktemp -d)
  mapfile -t seeds < <(dravel_fuzz_seed_dirs "$name")
  inputs=("$work" "${seeds[@]}")
  max_len=$(dravel_fuzz_max_len "$name")
  start=$SECONDS
  if QT_QPA_PLATFORM=offscreen "build/fuzz/fuzz/fuzz_$name" -seed=1 -runs="$runs" \
      -dict=fuzz/dravel.dict -max_len="$max_len" -timeout=60 -rss_limit_mb=2560 \
      -artifact_prefix="$work/" "${inputs[@]}" >"$work/log" 2>&1; then
    echo "fuzz_$name: $runs inputs, no fault ($((SECONDS - start)) s)"
  else
    echo "fuzz_$name FAILED:" >&2
    tail -40 "$work/log" >&2
    for crash in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
      [ -f "$crash" ] && { echo "input ($crash):" >&2; head -c 2000 "$crash" | od -c | head -20 >&2; }
    done
    status=1
  fi
  rm -rf "$work"
done
exit $status
