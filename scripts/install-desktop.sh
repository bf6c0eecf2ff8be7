#!/usr/bin/env bash
# Installs Dravel's desktop entry and icon for the current user, in the XDG locations under
# ${XDG_DATA_HOME:-~/.local/share}, so a desktop's launcher lists the game. The entry starts the
# given game binary (run.sh --install-desktop passes the Release build's).
#
#   scripts/install-desktop.sh BINARY
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:?usage: install-desktop.sh BINARY}
[ -f "$binary" ] && [ -x "$binary" ] || { echo "install-desktop: $binary is not an executable file" >&2; exit 1; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
case $binary in
  *[[:cntrl:]]*) echo "install-desktop: the path to the game holds a control character" >&2; exit 1 ;;
esac

data=${XDG_DATA_HOME:-$HOME/.local/share}
apps=$data/applications
icons=$data/icons/hicolor/scalable/apps
mkdir -p "$apps" "$icons"

# The Exec key takes the path as one quoted argument. Inside the quotes ", `, $ and \ are escaped
# with a backslash, and the file's own string escapes double every backslash again; a % is %%.
quoted=$(printf '%s' "$binary" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')

entry=$apps/dravel.desktop
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    Exec=*) printf 'Exec="%s"\n' "$quoted" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$root/assets/desktop/dravel.desktop" > "$entry.tmp"
mv "$entry.tmp" "$entry"
cp "$root/assets/icon/dravel.svg" "$icons/dravel.svg"

# Refresh the launcher's caches where the tools exist; a desktop notices new files anyway.
command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
echo "Installed $entry and $icons/dravel.svg"
