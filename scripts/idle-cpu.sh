#!/usr/bin/env bash
# CPU time the app spends on each screen over 10 s, under a private Xvfb (as the screenshot tool
# runs it), screens reached by keys only.
#   scripts/idle-cpu.sh BUILD_DIR        e.g. build/dev (needs Xvfb and xdotool)
set -u
bin=${1:?build dir}/app/dravel
disp=:$((500 + RANDOM % 300))
Xvfb "$disp" -screen 0 1480x840x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
home=$(mktemp -d)
trap 'kill $apid 2>/dev/null; kill $xpid 2>/dev/null; rm -rf "$home"' EXIT
sleep 1
HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local DISPLAY=$disp "$bin" >"$home/log" 2>&1 & apid=$!
sleep 8
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' /proc/$apid/stat; }
measure() {
  local a b; a=$(ticks); sleep 10; b=$(ticks)
  printf '%-40s %5d ms CPU in 10 s (%s %% of a core)\n' "$1:" $(( (b - a) * 1000 / hz )) \
    "$(awk -v t=$((b - a)) -v hz=$hz 'BEGIN{printf "%.1f", t * 100 / hz / 10}')"
}
key() { DISPLAY=$disp xdotool key "$1"; sleep "${2:-1}"; }
measure "main menu"
key Tab
measure "main menu, first entry focused"
key Return 6          # New game: the deal, then the round-1 tutorial
measure "tutorial overlay"
key Return 8          # Got it: the computer players lead until it is the player's turn
measure "table, waiting for the player"
key Escape 3          # nothing raised: the menu
measure "main menu with a saved game"
key ctrl+comma 3
measure "settings"
