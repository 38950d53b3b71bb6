#!/usr/bin/env bash
# The Windows setup and its uninstaller under Wine, in the run that scripts/wine-setup.sh prepared
# (the CTest fixture win32_wine). Each case starts from a clean state and leaves one behind.
#
#   installer_test.sh CASE STATE_DIR
#
# CASE: install | upgrade | running | uninstall | webview2 | wizard | wizard_english (the case_*
# functions below).
# The rest comes from the environment (set by packaging/win32/CMakeLists.txt):
#   INSTALLER_SETUP      the setup under test (Tovika-<version>-setup.exe)
#   INSTALLER_VERSION    the version it must register
#   INSTALLER_PROGRAM    the Tovika.exe it packs, INSTALLER_LOADER the WebView2Loader.dll
#   INSTALLER_HELPERS    the folder of installer_tool.exe and installer_standin.exe
#   INSTALLER_WIN32_BIN  the cross-compiled programs (second_launch.exe)
#   INSTALLER_ARTIFACTS  where the wizard's screenshots go
# Exits 77 (skipped) when there is no setup to test.
set -Eeuo pipefail
# A command that fails where no check expects it ends the case with its line.
trap 'echo "FAIL [$case_name]: line $LINENO: \"$BASH_COMMAND\" failed ($?)" >&2' ERR
here="$(cd "$(dirname "$0")" && pwd)"
scripts="$here/../../scripts"
case_name="${1:-}"
state="${2:-}"
setup="$INSTALLER_SETUP"
version="$INSTALLER_VERSION"
program="$INSTALLER_PROGRAM"
loader="$INSTALLER_LOADER"
helpers="$INSTALLER_HELPERS"
win32_bin="$INSTALLER_WIN32_BIN"
artifacts="$INSTALLER_ARTIFACTS"

if [ ! -f "$setup" ]; then
  echo "installer_test: skipped: there is no setup ($setup); it is built when the Windows build made Tovika.exe"
  exit 77
fi
# shellcheck source=../../scripts/wine-env.sh
source "$scripts/wine-env.sh" "$state"
# Arguments with Chinese text reach the Windows programs intact only from a UTF-8 locale.
export LC_ALL=C.UTF-8

work="$(mktemp -d)"
background=()
# Wine's menu builder, which runs whenever a shortcut is saved, writes desktop entries for it
# under these folders: the test's own, not this machine's home.
export XDG_DATA_HOME="$work/xdg-data" XDG_CONFIG_HOME="$work/xdg-config"

fail() {
  echo "FAIL [$case_name]: $*" >&2
  exit 1
}
w() { "$scripts/wine-run.sh" "$state" "$@"; }
tool() { w "$helpers/installer_tool.exe" "$@" </dev/null; }
# Several tool commands in one start of it (a Wine start costs a few hundred milliseconds): one
# per line on standard input, fields separated by tabs.
tools() { w "$helpers/installer_tool.exe" batch; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# The names in a folder, sorted; nothing when there is no folder.
listing() { if [ -d "$1" ]; then ls -A "$1" | sort; fi; }

# A Windows path → the file it names here (C: is the prefix's drive_c, Z: the root).
unix_path() {
  local p="$1"
  case "$p" in
    [Cc]:\\*) p="$WINEPREFIX/drive_c/${p:3}" ;;
    [Zz]:\\*) p="/${p:3}" ;;
    *) fail "not a drive path: $p" ;;
  esac
  printf '%s' "${p//\\//}"
}

# Polls COMMAND until it succeeds, at most MS milliseconds.
wait_for() {
  local ms="$1"
  shift
  local deadline=$(($(now_ms) + ms))
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# Starts a Windows program in the background; its standard output goes to LOG. Sets $started.
start_background() {
  local log="$1"
  shift
  w "$@" >"$log" 2>&1 </dev/null &
  started=$!
  background+=("$started")
}

# Waits (at most MS) for a background program; sets $exit_code.
wait_background() {
  local pid="$1" ms="$2"
  wait_for "$ms" eval '! kill -0 '"$pid"' 2>/dev/null' || fail "a background program still runs after $ms ms"
  exit_code=0
  wait "$pid" || exit_code=$?
}

# Runs a program through installer_tool's `run`: it and everything it starts (the uninstaller
# starts a copy of itself from the temporary folder and ends the original at once), waiting for
# all of them. Fails unless each ended with 0.
# Usage: run_tree NAME MS PROGRAM [ARG...]  or  run_tree NAME MS --line "COMMAND LINE"
run_tree() {
  local name="$1" ms="$2"
  shift 2
  local rc=0
  if [ "$1" = "--line" ]; then
    tool run-line "$ms" "$2" >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  else
    tool run "$ms" "$@" >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  fi
  check_tree "$name" "$rc"
}
check_tree() {
  local name="$1" rc="$2"
  [ "$rc" -ne 124 ] || fail "$name: $(cat "$work/$name.err")"
  grep -q '^exit ' "$work/$name.out" || fail "$name: nothing ran: $(cat "$work/$name.err")"
  local bad
  bad="$(grep '^exit ' "$work/$name.out" | grep -v '^exit 0 ' || true)"
  [ -z "$bad" ] || fail "$name: a process ended with an error: $bad; standard error: $(cat "$work/$name.err")"
}

# ---- where things are, as the user's known folders say

# The dialogs' CJK font (SimSun) is WenQuanYi Micro Hei here.
tools <<'EOF'
reg-set	HKCU	Software\Wine\Fonts\Replacements	SimSun	sz	WenQuanYi Micro Hei
reg-set	HKCU	Software\Wine\Fonts\Replacements	宋体	sz	WenQuanYi Micro Hei
reg-set	HKLM	Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink	Tahoma	sz	wqy-microhei.ttc,WenQuanYi Micro Hei
EOF

{ read -r local_win && read -r roaming_win && read -r programs_win; } < <(tools <<'EOF'
folder	LocalAppData
folder	RoamingAppData
folder	Programs
EOF
)
[ -n "${programs_win:-}" ] || fail "the user's known folders are not there"
instdir_win="$local_win\\Programs\\Tovika"
instdir="$(unix_path "$instdir_win")"
shortcut_win="$programs_win\\Tovika.lnk"
shortcut="$(unix_path "$shortcut_win")"
roaming_data="$(unix_path "$roaming_win\\com.orvane.app")"
local_data="$(unix_path "$local_win\\com.orvane.app")"
setup_win="Z:${setup//\//\\}"
uninst_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\com.orvane.app'
run_key='Software\Microsoft\Windows\CurrentVersion\Run'
approved_key='Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run'
# Folders and values beside the program's own, which nothing may touch.
neighbour_dirs=("$(unix_path "$roaming_win\\com.orvane.app-other")" "$(unix_path "$local_win\\com.orvane.app-other")")

# Everything the setup, the program or a case may have left, so that each case starts clean.
reset_state() {
  tools <<EOF
end-instance
reg-delete	HKCU	$uninst_key
reg-delete	HKCU	$run_key	Tovika
reg-delete	HKCU	$run_key	TovikaNeighbour
reg-delete	HKCU	$approved_key	Tovika
reg-delete	HKCU	$approved_key	TovikaNeighbour
EOF
  rm -rf "$instdir" "$roaming_data" "$local_data" "${neighbour_dirs[@]}"
  rm -f "$shortcut"
}

cleanup() {
  local rc=$?
  local pid
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  reset_state || true
  if [ -n "${webview2_saved:-}" ]; then restore_webview2_keys || true; fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

# ---- what an installation is

# The uninstall entry, exactly: "name<TAB>type<TAB>value" sorted by name.
expected_entry() {
  local size=0 f
  for f in Tovika.exe WebView2Loader.dll uninstall.exe; do
    size=$((size + $(stat -c %s "$instdir/$f") / 1024))
  done
  printf '%s\t%s\t%s\n' \
    DisplayIcon REG_SZ "$instdir_win\\Tovika.exe,0" \
    DisplayName REG_SZ Tovika \
    DisplayVersion REG_SZ "$version" \
    EstimatedSize REG_DWORD "$size" \
    InstallLocation REG_SZ "$instdir_win" \
    NoModify REG_DWORD 1 \
    NoRepair REG_DWORD 1 \
    Publisher REG_SZ Lumarel \
    QuietUninstallString REG_SZ "\"$instdir_win\\uninstall.exe\" /S" \
    UninstallString REG_SZ "\"$instdir_win\\uninstall.exe\""
}

# The installation is complete and is the one the setup packs. Further arguments: files of the
# user's that must be in the installation folder as well.
check_installed() {
  cmp -s "$program" "$instdir/Tovika.exe" || fail "the installed Tovika.exe is not the packed program"
  cmp -s "$loader" "$instdir/WebView2Loader.dll" || fail "the installed WebView2Loader.dll is not the packed one"
  [ -s "$instdir/uninstall.exe" ] || fail "no uninstall.exe in the installation folder"
  local expected actual
  expected="$(printf '%s\n' Tovika.exe WebView2Loader.dll uninstall.exe "$@" | sort)"
  actual="$(listing "$instdir")"
  [ "$actual" = "$expected" ] || fail "the installation folder holds [$actual], expected [$expected]"

  [ -f "$shortcut" ] || fail "no Start-menu shortcut at $shortcut_win"
  local link
  link="$(tool lnk "$shortcut_win")"
  grep -qxF "target	$instdir_win\\Tovika.exe" <<<"$link" || fail "the shortcut does not start the program: $link"

  tool reg-dump HKCU "$uninst_key" >"$work/entry" || fail "no uninstall entry $uninst_key"
  expected_entry >"$work/entry.expected"
  diff -u "$work/entry.expected" "$work/entry" >&2 || fail "the uninstall entry differs (above)"
}

# The user's data and autostart values, as the program leaves them, and neighbours that are not
# the program's.
place_user_data() {
  mkdir -p "$roaming_data" "$local_data/logs" "$local_data/EBWebView/Default" "${neighbour_dirs[@]}"
  echo '{"pet_character":"cat"}' >"$roaming_data/settings.json"
  echo '{"today":{"pomodoros":3}}' >"$roaming_data/stats.json"
  echo '{"date":"2025-01-07","pomodoros":6,"water_checkins":3,"slacking_hits":1}' >"$roaming_data/history.jsonl"
  echo 'log line' >"$local_data/logs/Tovika.log"
  echo 'cookie' >"$local_data/EBWebView/Default/Cookies"
  local d
  for d in "${neighbour_dirs[@]}"; do echo keep >"$d/keep.txt"; done
  tools <<EOF
reg-set	HKCU	$run_key	Tovika	sz	$instdir_win\Tovika.exe 
reg-set	HKCU	$approved_key	Tovika	hex	020000000000000000000000
reg-set	HKCU	$run_key	TovikaNeighbour	sz	C:\other.exe
reg-set	HKCU	$approved_key	TovikaNeighbour	hex	020000000000000000000000
EOF
}

# Nothing of the installation, the program's data or its autostart values is left; neighbours
# are. Further arguments: files of the user's that must have stayed in the installation folder
# (without any, the folder itself is gone).
check_uninstalled() {
  if [ $# -eq 0 ]; then
    [ ! -e "$instdir" ] || fail "the installation folder is still there: $(listing "$instdir")"
  else
    local expected actual
    expected="$(printf '%s\n' "$@" | sort)"
    actual="$(listing "$instdir")"
    [ "$actual" = "$expected" ] || fail "the installation folder holds [$actual], expected only the user's [$expected]"
  fi
  [ ! -e "$shortcut" ] || fail "the Start-menu shortcut is still there"
  local rc=0
  tool reg-dump HKCU "$uninst_key" >/dev/null 2>&1 || rc=$?
  [ "$rc" -eq 3 ] || fail "the uninstall entry is still there (or unreadable: $rc)"
  local key dump
  for key in "$run_key" "$approved_key"; do
    dump="$(tool reg-dump HKCU "$key")"
    if grep -q '^Tovika	' <<<"$dump"; then fail "the autostart value Tovika is still under $key"; fi
    grep -q '^TovikaNeighbour	' <<<"$dump" || fail "another program's value under $key was removed"
  done
  [ ! -e "$roaming_data" ] || fail "the roaming data folder is still there: $(find "$roaming_data")"
  [ ! -e "$local_data" ] || fail "the local data folder is still there: $(find "$local_data")"
  local d
  for d in "${neighbour_dirs[@]}"; do [ -f "$d/keep.txt" ] || fail "a folder beside the program's data was touched: $d"; done
}

install_silently() { run_tree "${1:-setup}" 120000 "$setup_win" /S; }

# ---- the WebView2 Runtime's registration, saved and restored around the cases that set it

webview2_locations=(
  "HKCU	SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
  "HKCU	SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
  "HKLM:64	SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
  "HKLM:64	SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
  "HKLM:32	SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
  "HKLM:32	SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
)
save_webview2_keys() {
  local i root key rc
  mkdir -p "$work/webview2"
  for i in "${!webview2_locations[@]}"; do
    IFS=$'\t' read -r root key <<<"${webview2_locations[$i]}"
    rc=0
    tool reg-dump "$root" "$key" >"$work/webview2/$i" 2>/dev/null || rc=$?
    [ "$rc" -eq 0 ] || rm -f "$work/webview2/$i"
  done
  webview2_saved=1
  delete_webview2_keys
}
delete_webview2_keys() {
  local location
  for location in "${webview2_locations[@]}"; do printf 'reg-delete\t%s\n' "$location"; done | tools
}
restore_webview2_keys() {
  delete_webview2_keys
  local i root key name type value
  for i in "${!webview2_locations[@]}"; do
    IFS=$'\t' read -r root key <<<"${webview2_locations[$i]}"
    [ -f "$work/webview2/$i" ] || continue
    while IFS=$'\t' read -r name type value; do
      case "$type" in
        REG_SZ) printf 'reg-set\t%s\t%s\t%s\tsz\t%s\n' "$root" "$key" "$name" "$value" ;;
        REG_DWORD) printf 'reg-set\t%s\t%s\t%s\tdword\t%s\n' "$root" "$key" "$name" "$value" ;;
      esac
    done <"$work/webview2/$i"
  done | tools
  webview2_saved=
}

# ---- the cases

# A silent setup on a clean account: files, shortcut and uninstall entry, nothing else; no
# elevation asked for.
case_install() {
  install_silently
  check_installed
  [ ! -e "$roaming_data" ] && [ ! -e "$local_data" ] || fail "the setup created data folders of the program"
  grep -qa 'level="asInvoker"' "$setup" || fail "the setup's manifest does not ask to run as the invoking user"
}

# A setup over an earlier installation replaces the program in place and keeps the user's data
# and files.
case_upgrade() {
  install_silently setup1
  place_user_data
  echo 'mine' >"$instdir/notes.txt"
  # What an earlier version left: other program files, another version in the entry.
  echo 'an earlier Tovika.exe' >"$instdir/Tovika.exe"
  echo 'an earlier loader' >"$instdir/WebView2Loader.dll"
  tool reg-set HKCU "$uninst_key" DisplayVersion sz 0.0.9
  cp -a "$roaming_data" "$work/roaming-before"
  cp -a "$local_data" "$work/local-before"

  install_silently setup2
  check_installed notes.txt
  [ "$(cat "$instdir/notes.txt")" = mine ] || fail "the user's file in the installation folder changed"
  diff -r "$work/roaming-before" "$roaming_data" >&2 || fail "the settings or statistics changed (above)"
  diff -r "$work/local-before" "$local_data" >&2 || fail "the local data changed (above)"
  tool reg-dump HKCU "$run_key" | grep -q '^Tovika	' || fail "the setup removed the autostart value"
}

# A running Tovika is ended before its files are replaced: through WM_CLOSE to its single-instance
# window, or, when it does not end in time, by the setup. The stand-in's window names are checked
# against the program's own single-instance facility (second_launch.exe hands over to it).
case_running() {
  local variant
  for variant in closes ignores-close; do
    reset_state
    install_silently "setup-$variant"
    cp "$helpers/installer_standin.exe" "$instdir/Tovika.exe"
    local args=()
    [ "$variant" = closes ] || args=(--ignore-close)
    start_background "$work/standin-$variant.log" "$instdir_win\\Tovika.exe" "${args[@]}"
    local standin=$started
    wait_for 30000 grep -q '^ready' "$work/standin-$variant.log" || fail "the stand-in did not start: $(cat "$work/standin-$variant.log")"
    local rc=0
    w "$win32_bin/second_launch.exe" com.orvane.app || rc=$?
    [ "$rc" -eq 0 ] || fail "the program's single-instance facility did not find the stand-in (exit $rc)"
    wait_for 10000 grep -q '^handover' "$work/standin-$variant.log" || fail "the stand-in got no hand-over"

    install_silently "setup-over-$variant"
    wait_background "$standin" 10000
    grep -q '^close' "$work/standin-$variant.log" || fail "$variant: the setup did not send WM_CLOSE"
    local terminated=no
    if grep -q 'did not end in time after WM_CLOSE; terminating it' "$work/setup-over-$variant.err"; then
      terminated=yes
    fi
    if [ "$variant" = closes ]; then
      [ "$exit_code" -eq 0 ] && [ "$terminated" = no ] ||
        fail "the stand-in did not end by itself (exit $exit_code, terminated by the setup: $terminated)"
    else
      [ "$exit_code" -ne 0 ] && [ "$terminated" = yes ] ||
        fail "the stand-in that ignores WM_CLOSE was not terminated (exit $exit_code, the setup says: $terminated)"
    fi
    if tool instance >/dev/null; then fail "$variant: a single-instance window is still there"; fi
    check_installed
  done

  # The real program as installed, in whatever state it is in under Wine (without a WebView2
  # Runtime it shows its message box): the setup ends it.
  start_background "$work/tovika.log" "$instdir_win\\Tovika.exe"
  local tovika=$started
  wait_for 60000 tool instance >/dev/null || fail "the installed Tovika.exe never claimed its single instance: $(cat "$work/tovika.log")"
  install_silently setup-over-tovika
  wait_background "$tovika" 10000
  echo "installer_test: the running Tovika.exe ended with exit code $exit_code"
  if tool instance >/dev/null; then fail "Tovika.exe still runs after the setup"; fi
  check_installed
}

# The uninstaller, started in each way it is started: `uninstall.exe /S` (for the program, which
# starts it with no arguments and a confirmation page), the registry's QuietUninstallString, and
# the program's own way — it starts uninstall.exe beside itself and ends a moment later. With
# and without a file of the user's in the installation folder.
case_uninstall() {
  local how user_file
  while IFS=' ' read -r how user_file; do
    reset_state
    install_silently "setup-$how"
    place_user_data
    local mine=()
    if [ "$user_file" = yes ]; then
      echo 'mine' >"$instdir/notes.txt"
      mine=(notes.txt)
    fi
    case "$how" in
      switch) run_tree "uninstall-$how" 120000 "$instdir_win\\uninstall.exe" /S ;;
      quiet-string)
        local line
        line="$(tool reg-dump HKCU "$uninst_key" | sed -n 's/^QuietUninstallString\tREG_SZ\t//p')"
        [ -n "$line" ] || fail "no QuietUninstallString"
        run_tree "uninstall-$how" 120000 --line "$line"
        ;;
      program)
        cp "$helpers/installer_standin.exe" "$instdir/Tovika.exe"
        run_tree "uninstall-$how" 120000 "$instdir_win\\Tovika.exe" --uninstall 1500 /S
        ;;
    esac
    check_uninstalled "${mine[@]}"
    if [ "$user_file" = yes ]; then
      [ "$(cat "$instdir/notes.txt")" = mine ] || fail "the user's file changed"
    fi
  done <<'EOF'
switch yes
quiet-string no
program yes
program no
EOF
}

# The WebView2 Runtime check: the Evergreen runtime's "pv" under EdgeUpdate's Clients (or
# ClientState) key, per user or per machine in either registry view, or the runtime folder that
# ClientState's "EBWebView" names. A silent setup says on standard error what it found, and
# installs either way.
case_webview2() {
  save_webview2_keys
  local fake_runtime="$local_win\\tovika-test-webview2\\121.0.2277.83"
  mkdir -p "$(unix_path "$fake_runtime")"
  local root key name value expected
  while IFS='|' read -r root key name value expected; do
    delete_webview2_keys
    if [ "$root" != - ]; then
      value="${value//@RUNTIME@/$fake_runtime}"
      value="${value//@MISSING@/$local_win\\tovika-test-webview2\\no-such-version}"
      tool reg-set "$root" "SOFTWARE\\Microsoft\\EdgeUpdate\\$key\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}" "$name" sz "$value"
    fi
    expected="${expected//@RUNTIME@/$fake_runtime}"
    install_silently "setup-webview2"
    local said
    said="$(tr -d '\r' <"$work/setup-webview2.err")"
    grep -qxF "$expected" <<<"$said" || fail "with $root $key $name=$value the setup said [$said], expected [$expected]"
    check_installed
  done <<'EOF'
-||||Tovika setup: no WebView2 Runtime found; Tovika needs the Evergreen runtime from https://developer.microsoft.com/microsoft-edge/webview2/
HKCU|Clients|pv|120.0.2210.91|Tovika setup: WebView2 Runtime found: 120.0.2210.91
HKCU|Clients|pv|0.0.0.0|Tovika setup: no WebView2 Runtime found; Tovika needs the Evergreen runtime from https://developer.microsoft.com/microsoft-edge/webview2/
HKCU|Clients|pv||Tovika setup: no WebView2 Runtime found; Tovika needs the Evergreen runtime from https://developer.microsoft.com/microsoft-edge/webview2/
HKLM:64|Clients|pv|119.0.2151.44|Tovika setup: WebView2 Runtime found: 119.0.2151.44
HKLM:32|Clients|pv|118.0.2088.46|Tovika setup: WebView2 Runtime found: 118.0.2088.46
HKCU|ClientState|pv|117.0.2045.31|Tovika setup: WebView2 Runtime found: 117.0.2045.31
HKCU|ClientState|EBWebView|@RUNTIME@|Tovika setup: WebView2 Runtime found: @RUNTIME@
HKLM:32|ClientState|EBWebView|@RUNTIME@|Tovika setup: WebView2 Runtime found: @RUNTIME@
HKCU|ClientState|EBWebView|@MISSING@|Tovika setup: no WebView2 Runtime found; Tovika needs the Evergreen runtime from https://developer.microsoft.com/microsoft-edge/webview2/
EOF
  rm -rf "$(unix_path "$local_win\\tovika-test-webview2")"
  restore_webview2_keys
}

shot() {
  mkdir -p "$artifacts"
  import -display "$DISPLAY" -window root "$artifacts/$1.png" || fail "no screenshot $1"
}

# The dialogs a person goes through, pressed through their buttons, with screenshots: the setup's
# pages (and its note that the WebView2 Runtime is missing), then the uninstaller as the program
# starts it (no arguments: the confirmation page), and as the registry's UninstallString starts it.
# A Chinese desktop: Wine takes the user's UI language from the locale (LC_ALL), which glibc
# finds only compiled; this machine's own locales are left alone and zh_CN.UTF-8 is compiled
# once into the run's state folder (LOCPATH).
chinese_desktop() {
  local dir="$state/locales"
  if [ ! -e "$dir/zh_CN.UTF-8/LC_MESSAGES" ]; then
    mkdir -p "$dir"
    localedef -i zh_CN -f UTF-8 "$dir/zh_CN.UTF-8" >"$work/localedef.out" 2>&1 ||
      [ -e "$dir/zh_CN.UTF-8/LC_MESSAGES" ] || fail "zh_CN.UTF-8 could not be compiled: $(cat "$work/localedef.out")"
  fi
  export LOCPATH="$dir" LC_ALL=zh_CN.UTF-8
}

# On a Chinese desktop the setup and its uninstaller speak Chinese.
case_wizard() {
  chinese_desktop
  save_webview2_keys
  start_background "$work/wizard.log" "$helpers/installer_tool.exe" run 180000 "$setup_win"
  local wizard=$started
  tool dialog-wait 30000 '此程序将在你的电脑上安装 Tovika' >"$work/page-welcome" || fail "no welcome page: $(cat "$work/page-welcome")"
  shot installer-welcome
  tool dialog-click 10000 1 >/dev/null
  tool dialog-wait 10000 "$instdir_win" >"$work/page-directory" || fail "the directory page does not offer $instdir_win"
  shot installer-directory
  tool dialog-click 10000 1 >/dev/null
  tool dialog-wait 60000 'https://developer.microsoft.com/microsoft-edge/webview2/' >"$work/box-webview2" ||
    fail "no note about the missing WebView2 Runtime"
  grep -q 'WebView2 运行时' "$work/box-webview2" || fail "the note does not name the runtime: $(cat "$work/box-webview2")"
  shot installer-webview2
  tool dialog-click 10000 7 >/dev/null # 否: do not open the page
  tool dialog-wait 60000 '运行 Tovika' >"$work/page-finish" || fail "no finish page"
  shot installer-finish
  tool dialog-uncheck 10000 1203 >/dev/null
  tool dialog-click 10000 1 >/dev/null
  wait_background "$wizard" 30000
  cp "$work/wizard.log" "$work/wizard.out"
  : >"$work/wizard.err"
  check_tree wizard "$exit_code"
  check_installed
  restore_webview2_keys

  # The program's way: uninstall.exe beside it, with no arguments.
  place_user_data
  cp "$helpers/installer_standin.exe" "$instdir/Tovika.exe"
  start_background "$work/uninstall.log" "$helpers/installer_tool.exe" run 180000 "$instdir_win\\Tovika.exe" --uninstall 500
  local uninstall=$started
  tool dialog-wait 30000 '删除程序、全部本地数据和开机自启动项，不可恢复' >"$work/page-confirm" || fail "no confirmation page"
  shot uninstaller-confirm
  tool dialog-click 10000 1 >/dev/null # 卸载
  tool dialog-wait 60000 '卸载完成' >/dev/null || fail "the uninstaller did not finish"
  shot uninstaller-done
  tool dialog-click 10000 1 >/dev/null # 关闭
  wait_background "$uninstall" 30000
  cp "$work/uninstall.log" "$work/uninstall.out"
  : >"$work/uninstall.err"
  check_tree uninstall "$exit_code"
  check_uninstalled

  # The registry's UninstallString, as Windows' list of programs starts it; cancelled first.
  install_silently setup-again
  place_user_data
  local line
  line="$(tool reg-dump HKCU "$uninst_key" | sed -n 's/^UninstallString\tREG_SZ\t//p')"
  start_background "$work/cancelled.log" "$helpers/installer_tool.exe" run-line 180000 "$line"
  local cancelled=$started
  tool dialog-wait 30000 '删除程序、全部本地数据和开机自启动项，不可恢复' >/dev/null || fail "no confirmation page"
  tool dialog-click 10000 2 >/dev/null # 取消
  tool dialog-wait 10000 '确定要退出 Tovika 卸载程序吗' >/dev/null || fail "cancelling asked nothing"
  tool dialog-click 10000 6 >/dev/null # 是
  wait_background "$cancelled" 30000
  grep -q '^exit 1 ' "$work/cancelled.log" || fail "the cancelled uninstaller did not end as cancelled: $(cat "$work/cancelled.log")"
  check_installed
  [ -f "$roaming_data/settings.json" ] || fail "a cancelled uninstall removed the settings"
  start_background "$work/registry.log" "$helpers/installer_tool.exe" run-line 180000 "$line"
  local registry=$started
  tool dialog-wait 30000 '删除程序、全部本地数据和开机自启动项，不可恢复' >/dev/null || fail "no confirmation page"
  tool dialog-click 10000 1 >/dev/null
  tool dialog-wait 60000 '卸载完成' >/dev/null || fail "the uninstaller did not finish"
  tool dialog-click 10000 1 >/dev/null
  wait_background "$registry" 30000
  cp "$work/registry.log" "$work/registry.out"
  : >"$work/registry.err"
  check_tree registry "$exit_code"
  check_uninstalled
}

# Anywhere else (here the C locale: Wine's English UI) the setup and its uninstaller speak English.
case_wizard_english() {
  save_webview2_keys
  start_background "$work/wizard.log" "$helpers/installer_tool.exe" run 180000 "$setup_win"
  local wizard=$started
  tool dialog-wait 30000 'This will install Tovika' >"$work/page-welcome" || fail "no English welcome page: $(cat "$work/page-welcome")"
  if grep -qP '[\x{4e00}-\x{9fff}]' "$work/page-welcome"; then fail "Chinese on the English welcome page: $(cat "$work/page-welcome")"; fi
  shot installer-welcome-english
  tool dialog-click 10000 1 >/dev/null
  tool dialog-wait 10000 "$instdir_win" >"$work/page-directory" || fail "the directory page does not offer $instdir_win"
  tool dialog-click 10000 1 >/dev/null
  tool dialog-wait 60000 'Open the download page now?' >"$work/box-webview2" ||
    fail "no English note about the missing WebView2 Runtime"
  grep -q 'https://developer.microsoft.com/microsoft-edge/webview2/' "$work/box-webview2" ||
    fail "the note does not give the runtime's page: $(cat "$work/box-webview2")"
  shot installer-webview2-english
  tool dialog-click 10000 7 >/dev/null # No: do not open the page
  tool dialog-wait 60000 'Run Tovika' >"$work/page-finish" || fail "no English finish page"
  tool dialog-uncheck 10000 1203 >/dev/null
  tool dialog-click 10000 1 >/dev/null
  wait_background "$wizard" 30000
  cp "$work/wizard.log" "$work/wizard.out"
  : >"$work/wizard.err"
  check_tree wizard "$exit_code"
  check_installed
  restore_webview2_keys

  place_user_data
  cp "$helpers/installer_standin.exe" "$instdir/Tovika.exe"
  start_background "$work/uninstall.log" "$helpers/installer_tool.exe" run 180000 "$instdir_win\\Tovika.exe" --uninstall 500
  local uninstall=$started
  tool dialog-wait 30000 'Tovika will be removed from your computer' >"$work/page-confirm" || fail "no English confirmation page"
  grep -q 'Tovika Uninstall' "$work/page-confirm" || fail "the uninstaller's title is not English: $(cat "$work/page-confirm")"
  shot uninstaller-confirm-english
  tool dialog-click 10000 1 >/dev/null # Uninstall
  tool dialog-wait 60000 'Uninstallation Complete' >/dev/null || fail "the uninstaller did not finish"
  tool dialog-click 10000 1 >/dev/null # Close
  wait_background "$uninstall" 30000
  cp "$work/uninstall.log" "$work/uninstall.out"
  : >"$work/uninstall.err"
  check_tree uninstall "$exit_code"
  check_uninstalled
}

reset_state
case "$case_name" in
  install | upgrade | running | uninstall | webview2 | wizard | wizard_english) "case_$case_name" ;;
  *) fail "unknown case $case_name" ;;
esac
echo "installer_test: $case_name passed"
