#!/usr/bin/env bash
# `cmake --install` to a temporary prefix (with a space and a quote in its name), then the
# installed `uninstall`: every installed file and the autostart entry go, a file of the user's
# beside them stays, and nothing else is left behind.
# Usage: install_uninstall.sh PROGRAM (the program of a build folder: that folder is installed)
set -euo pipefail
build="$(dirname "$(readlink -f "${1:?program}")")"
[ -f "$build/cmake_install.cmake" ] || { echo "FAIL: $build is not a build folder" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/pre fix'q"
export XDG_CONFIG_HOME="$work/config"
export HOME="$work/home"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/autostart"

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }

expected=(bin/tovika bin/uninstall share/applications/tovika.desktop)
[ -f "$(dirname "$0")/../ui/public/tray.png" ] && expected+=(share/icons/hicolor/256x256/apps/tovika.png)
[ -f "$(dirname "$0")/../ui/assets/window-icon.png" ] && expected+=(share/icons/hicolor/32x32/apps/tovika.png)
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
installed="$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)"
want="$(printf '%s\n' "${expected[@]}" | sort)"
[ "$installed" = "$want" ] || fail "installed files differ: $installed"
[ -x "$prefix/bin/tovika" ] && [ -x "$prefix/bin/uninstall" ] || fail "not executable"

# The desktop entry starts the installed program by its full path.
entry="$prefix/share/applications/tovika.desktop"
grep -qxF "Exec=\"$prefix/bin/tovika\"" "$entry" || { cat "$entry"; fail "Exec line"; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "desktop entry does not validate"
fi

# Autostart switched on (as the program writes it), other entries of the user, a file of the user's
# in the installation's bin folder.
printf '[Desktop Entry]\nType=Application\nExec="%s/bin/tovika"\n' "$prefix" >"$XDG_CONFIG_HOME/autostart/Tovika.desktop"
printf '[Desktop Entry]\nType=Application\nExec=other\n' >"$XDG_CONFIG_HOME/autostart/Other.desktop"
mkdir -p "$prefix/share/icons/hicolor/32x32/apps"
echo mine >"$prefix/share/icons/hicolor/32x32/apps/someone-else.png"

# Started the way the program starts it: no arguments, from another working directory.
(cd "$work" && "$prefix/bin/uninstall") || fail "uninstall exited with $?"

[ ! -e "$XDG_CONFIG_HOME/autostart/Tovika.desktop" ] || fail "autostart entry left"
[ -f "$XDG_CONFIG_HOME/autostart/Other.desktop" ] || fail "another autostart entry removed"
[ "$(cat "$prefix/share/icons/hicolor/32x32/apps/someone-else.png")" = mine ] || fail "a file of the user's removed"
rm "$prefix/share/icons/hicolor/32x32/apps/someone-else.png"
left="$(find "$prefix" -type f -o -type l)"
[ -z "$left" ] || fail "left behind: $left"

# Installed and uninstalled again with nothing of the user's: not even a folder stays.
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "second install"
"$prefix/bin/uninstall" || fail "second uninstall"
[ -z "$(find "$prefix" -mindepth 1)" ] || fail "left behind: $(find "$prefix" -mindepth 1)"
echo "install_uninstall: ok"
