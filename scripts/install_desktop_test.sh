#!/usr/bin/env bash
# Checks scripts/install-desktop.sh in a throw-away XDG data folder: the entry and icon land in
# the user's folders, the entry starts the given binary even when its path holds spaces and
# characters the desktop-entry format escapes, and a missing binary installs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

game_dir="$tmp/my games/a\"b\$c\\d%e"
mkdir -p "$game_dir"
printf '#!/bin/sh\nexit 0\n' > "$game_dir/dravel"
chmod +x "$game_dir/dravel"

export XDG_DATA_HOME="$tmp/data"
"$root/scripts/install-desktop.sh" "$game_dir/dravel" >/dev/null

entry="$XDG_DATA_HOME/applications/dravel.desktop"
icon="$XDG_DATA_HOME/icons/hicolor/scalable/apps/dravel.svg"
[ -f "$entry" ] || fail "no desktop entry"
cmp -s "$icon" "$root/assets/icon/dravel.svg" || fail "icon missing or different"
expected='Exec="'"$tmp"'/my games/a\\"b\\$c\\\\d%%e/dravel"'
actual=$(grep '^Exec=' "$entry")
[ "$actual" = "$expected" ] || fail "Exec line: $actual (expected $expected)"
grep -qx 'Icon=dravel' "$entry" || fail "Icon line"
grep -qx 'Name=Dravel' "$entry" || fail "Name line"
[ "$(grep -c . "$entry")" = "$(grep -c . "$root/assets/desktop/dravel.desktop")" ] || fail "lines lost"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry" || fail "invalid entry"; fi

rm -rf "$XDG_DATA_HOME"
if "$root/scripts/install-desktop.sh" "$tmp/none/dravel" 2>/dev/null; then fail "accepted a missing binary"; fi
[ ! -e "$XDG_DATA_HOME/applications/dravel.desktop" ] || fail "installed for a missing binary"
echo "install-desktop: ok"
