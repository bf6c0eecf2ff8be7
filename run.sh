#!/usr/bin/env bash
# Builds Dravel (Release) and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
dravel_install_missing
cmake --preset release >/dev/null
cmake --build --preset release
if [ -x build/release/app/dravel ]; then
  exec build/release/app/dravel "$@"
fi
echo "The game window is not built yet; here is a short arena demo instead."
exec build/release/tools/arena/dravel-arena --games 200 --seats normal,easy,easy,easy --seed 1
