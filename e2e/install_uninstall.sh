#!/usr/bin/env bash
# `cmake --install` to a temporary prefix (with a space and a quote in its name), then the
# installed `uninstall`, twice:
#  - started the way the program starts it (by the program, which then writes on its way out and
#    ends), with the XDG folder variables set: it waits for the program to end, and every
#    installed file, the autostart entry and the program's files in the data, cache and runtime
#    folders go, while files of the user's beside them stay, and so do the folders holding them;
#  - run by hand with no XDG variable, so the folders under the home folder are the ones: nothing
#    of the installation or of the program is left, not even a folder.
# Needs no display. Usage: install_uninstall.sh PROGRAM (the program of a build folder: that
# folder is installed)
set -euo pipefail
build="$(dirname "$(readlink -f "${1:?program}")")"
[ -f "$build/cmake_install.cmake" ] || { echo "FAIL: $build is not a build folder" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/pre fix'q"
export HOME="$work/home" TMPDIR="$work/tmp"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$TMPDIR" "$XDG_CONFIG_HOME/autostart" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"

fail() { echo "FAIL: $*" >&2; exit 1; }

# program_files DATA_HOME CACHE_HOME RUNTIME INSTANCE: the files the program and its webview leave
# in the per-user folders, under the names they use: settings, statistics, the history and what an interrupted
# save leaves, the log file; the webview's own files (as earlier builds left them); the tray icon's picture (in RUNTIME) and the
# single-instance lock and socket (in INSTANCE). Prints their paths, one a line.
program_files() {
  local data="$1/com.orvane.app" f
  local files=(
    "$data/settings.json" "$data/stats.json" "$data/.settings.json.tmp-4242-0" "$data/logs/Tovika.log"
    "$data/history.jsonl" "$data/.history.jsonl.tmp-4242-1"
    "$1/tovika/hsts-storage.sqlite" "$1/tovika/mediakeys/v1/salt" "$1/tovika/storage/salt"
    "$2/tovika/WebKitCache/Version 17/salt" "$2/tovika/CacheStorage/salt"
    "$3/tovika-tray/tovika-tray-0123456789abcdef.png" "$4/com.orvane.app.lock" "$4/com.orvane.app.sock"
  )
  for f in "${files[@]}"; do
    mkdir -p "$(dirname "$f")"
    echo "of the program" >"$f"
    echo "$f"
  done
  mkdir -p "$2/tovika/WebKitCache/Version 17/Blobs"
}
instance_folder="$TMPDIR/com.orvane.app-$(id -u)"

# process_ended PID: the process is gone (or a zombie that nobody has collected yet).
process_ended() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 0
  [[ "$state" == Z* ]]
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }

expected=(bin/tovika bin/uninstall share/applications/tovika.desktop share/metainfo/com.orvane.app.metainfo.xml
          share/man/man1/tovika.1.gz)
if [ -f "$build/packaging/icons/16/tovika.png" ]; then
  # Drawn from the SVGs at build time (rsvg-convert).
  for size in 16 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/tovika.png"); done
  expected+=(share/icons/hicolor/scalable/apps/tovika.svg)
else
  [ -f "$(dirname "$0")/../ui/public/tray.png" ] && expected+=(share/icons/hicolor/256x256/apps/tovika.png)
  [ -f "$(dirname "$0")/../ui/assets/window-icon.png" ] && expected+=(share/icons/hicolor/32x32/apps/tovika.png)
fi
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

# --- uninstalled from the program, XDG folders set -------------------------------------------------
# Autostart switched on (as the program writes it), other entries of the user, a file of the user's
# in the installation's bin folder; the program's files in the per-user folders, a file of the
# user's in the program's data folder and the user's files of other programs beside them.
printf '[Desktop Entry]\nType=Application\nExec="%s/bin/tovika"\n' "$prefix" >"$XDG_CONFIG_HOME/autostart/Tovika.desktop"
printf '[Desktop Entry]\nType=Application\nExec=other\n' >"$XDG_CONFIG_HOME/autostart/Other.desktop"
mkdir -p "$prefix/share/icons/hicolor/32x32/apps"
echo mine >"$prefix/share/icons/hicolor/32x32/apps/someone-else.png"
mapfile -t ours < <(program_files "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR")
data="$XDG_DATA_HOME/com.orvane.app"
echo mine >"$data/notes.txt"
mkdir -p "$XDG_DATA_HOME/other" "$XDG_CACHE_HOME/other"
echo mine >"$XDG_DATA_HOME/other/file"
echo mine >"$XDG_CACHE_HOME/other/file"
echo mine >"$XDG_RUNTIME_DIR/other.sock"

# The program starts the uninstaller with no arguments, in its own working directory, does not
# wait for it, and ends; on its way out it may still save a file. A stand-in of the program (a
# shell installed in its place) does that: it starts the uninstaller, saves the statistics a
# second later (making their folder, as the program does), and ends. The uninstaller removes the
# program's files only once the program has ended, so that save is gone too.
cp "$(command -v bash)" "$prefix/bin/tovika"
# shellcheck disable=SC2016
(cd "$work" && "$prefix/bin/tovika" -c '"$1" & echo $! >"$2"; sleep 1; mkdir -p "${3%/*}" && echo "{}" >"$3"' \
  stand-in "$prefix/bin/uninstall" "$work/uninstaller.pid" "$data/stats.json") ||
  fail "the stand-in of the program failed"
uninstaller="$(cat "$work/uninstaller.pid")"
for ((i = 0; i < 300; i++)); do process_ended "$uninstaller" && break; sleep 0.05; done
process_ended "$uninstaller" || fail "the uninstaller was still running 15 s after it was started"

[ ! -e "$XDG_CONFIG_HOME/autostart/Tovika.desktop" ] || fail "autostart entry left"
[ -f "$XDG_CONFIG_HOME/autostart/Other.desktop" ] || fail "another autostart entry removed"
[ "$(cat "$prefix/share/icons/hicolor/32x32/apps/someone-else.png")" = mine ] || fail "a file of the user's removed"
for f in "${ours[@]}"; do
  [ ! -e "$f" ] || fail "a file of the program's left: $f"
done
for f in "$data/notes.txt" "$XDG_DATA_HOME/other/file" "$XDG_CACHE_HOME/other/file" "$XDG_RUNTIME_DIR/other.sock"; do
  [ "$(cat "$f" 2>/dev/null)" = mine ] || fail "a file of the user's removed: $f"
done
[ "$(cd "$data" && find . -mindepth 1)" = ./notes.txt ] ||
  fail "the data folder holds more than the user's file: $(cd "$data" && find . -mindepth 1)"
for d in "$XDG_DATA_HOME/tovika" "$XDG_CACHE_HOME/tovika" "$XDG_RUNTIME_DIR/tovika-tray" "$instance_folder"; do
  [ ! -e "$d" ] || fail "a folder of the program's left: $d: $(find "$d")"
done
rm "$prefix/share/icons/hicolor/32x32/apps/someone-else.png"
left="$(find "$prefix" -type f -o -type l)"
[ -z "$left" ] || fail "left behind: $left"

# --- run by hand, no XDG variables ----------------------------------------------------------------
# Installed and uninstalled again with nothing of the user's: not even a folder of the installation
# or of the program stays; the home folder keeps only the base folders the files were put in.
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "second install"
mkdir -p "$HOME/.config/autostart"
printf '[Desktop Entry]\nType=Application\nExec="%s/bin/tovika"\n' "$prefix" >"$HOME/.config/autostart/Tovika.desktop"
# Without a runtime folder the tray picture goes to the cache folder, the single-instance files to
# a folder of the user's own in the temporary folder.
program_files "$HOME/.local/share" "$HOME/.cache" "$HOME/.cache" "$instance_folder" >/dev/null
"$prefix/bin/uninstall" || fail "second uninstall"
[ -z "$(find "$prefix" -mindepth 1)" ] || fail "left behind: $(find "$prefix" -mindepth 1)"
left="$(cd "$HOME" && find . -mindepth 1 | sort | tr '\n' ' ')"
[ "$left" = "./.cache ./.config ./.config/autostart ./.local ./.local/share " ] || fail "left in the home folder: $left"
[ -z "$(find "$TMPDIR" -mindepth 1)" ] || fail "left in the temporary folder: $(find "$TMPDIR" -mindepth 1)"
echo "install_uninstall: ok"
