#!/usr/bin/env bash
# Builds Dravel (Release) and starts the game.
#   ./run.sh                     build, then play
#   ./run.sh --install-desktop   build, then install the desktop entry and icon for this user
#                                (so the game shows up in the desktop's launcher) instead of playing
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
dravel_install_missing
cmake --preset release >/dev/null
cmake --build --preset release
if [ "${1:-}" = "--install-desktop" ]; then
  [ -x build/release/app/dravel ] || { echo "The game window is not built; nothing to install." >&2; exit 1; }
  exec scripts/install-desktop.sh build/release/app/dravel
fi
if [ -x build/release/app/dravel ]; then
  exec build/release/app/dravel "$@"
fi
echo "The game window is not built yet; here is a short arena demo instead."
exec build/release/tools/arena/dravel-arena --games 200 --seats normal,easy,easy,easy --seed 1
