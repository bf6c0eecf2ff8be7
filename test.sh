#!/usr/bin/env bash
# Builds Dravel with its tests and runs them; the exit code is the verdict.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
dravel_install_missing
cmake --preset dev >/dev/null
cmake --build --preset dev -- -k 0
ctest --preset dev -j "$(nproc)" --timeout 900
