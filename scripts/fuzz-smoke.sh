#!/usr/bin/env bash
# The fuzz smoke (meant for CI): every fuzz target for a fixed number of inputs from a fixed seed on its checked-in
# corpus (about 20 s each on two cores), so a run is repeatable: the same code gives the same
# verdict. Longer, open-ended runs: scripts/fuzz.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
dravel_install_missing "${dravel_fuzz_packages[@]}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzzers

# name:inputs — each about 20 s at the rates measured on the CI machine.
# saved_game and room play whole games per input, so they run fewer inputs in their 20 s.
targets=(client_frame:12000 server_frame:12000 preferences:600 neural_model:6000 atlas:12000
         texts:40000 saved_game:2000 room:200)
status=0
for entry in "${targets[@]}"; do
  name=${entry%%:*}
  runs=${entry##*:}
  work=$(mktemp -d)
  inputs=("$work" "fuzz/corpus/$name")
  [ -d "fuzz/regressions/$name" ] && inputs+=("fuzz/regressions/$name")
  max_len=8192
  [ "$name" = neural_model ] && max_len=65536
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
