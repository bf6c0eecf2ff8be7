# The fuzz targets, in one place for scripts/fuzz.sh, fuzz-smoke.sh and fuzz-coverage.sh (sourced).
# Each is fuzz/src/<…>_fuzzer.cpp built as fuzz_<name>, with its seeds in fuzz/corpus/<name>/.
dravel_fuzz_targets=(client_frame server_frame saved_game preferences neural_model atlas texts room)

# The longest input libFuzzer makes for a target: a model file needs room for its weights.
dravel_fuzz_max_len() {
  if [ "$1" = neural_model ]; then echo 65536; else echo 8192; fi
}

# The checked-in inputs of a target: its seeds and, where there are any, past faults.
dravel_fuzz_seed_dirs() {
  echo "fuzz/corpus/$1"
  [ -d "fuzz/regressions/$1" ] && echo "fuzz/regressions/$1"
  return 0
}
