#!/usr/bin/env bash
# The program in its user's language, with a stand-in tray host on the private session bus:
#  - on an English system (LANG=en_US.UTF-8) the tray menu and the preferences window's title are
#    English;
#  - on a Chinese system (LANG=zh_CN.UTF-8) they are the Chinese texts ("显示设置", "Tovika · 设置");
#  - choosing "English" in the preferences turns the tray menu and the window's title to English at
#    once, without a restart (the pet's menu is built anew at each popup: the page's tests show it
#    follows), and settings.json keeps the choice, which a later start on the Chinese system follows.
# Page coordinates below are for the 720 × 560 window and the page's own layout.
# Usage: language.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
. "$here/prefs_lib.sh"
e2e_init "$1" --no-compositor
sni_host() { /usr/bin/python3 "$here/sni_host.py" "$@"; }
data="$XDG_DATA_HOME/com.orvane.app"

cache="$(dirname "$E2E_BIN")/CMakeCache.txt"
if grep -q '^TOVIKA_BUILD_UI:BOOL=OFF' "$cache" 2>/dev/null && ! grep -q '^TOVIKA_PAGE_DIR:' "$cache"; then
  echo "language: the program carries the test page, which has no texts of its own: skipped"
  exit 77
fi

registered="$E2E_WORK/registered"
e2e_bg sni-host sni_host watch "$registered"
e2e_wait 10 bash -c "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher | grep -q true" ||
  e2e_fail "the stand-in tray host did not start"

# tray_item: waits for the newest registration and sets sender and path.
tray_item() {
  e2e_wait 30 test -s "$registered" || e2e_fail "the tray item did not register"
  read -r sender path < <(tail -n 1 "$registered")
}
# menu_is LABEL...: the tray menu's top-level labels are exactly these, in this order.
menu_is() {
  local want got
  want="$(printf '%s\n' "$@")"
  got="$(sni_host labels "$sender" "$path" 2>/dev/null)" || return 1
  [ "$got" = "$want" ]
}
quit_with() {
  sni_host click "$sender" "$path" "$1" || e2e_fail "click $1"
  ended() { ! e2e_alive; }
  e2e_wait 10 ended || e2e_fail "$1 did not end the program"
  wait "$E2E_PID" 2>/dev/null || true
  : >"$registered"
}

# --- an English system -------------------------------------------------------------------------
LANG=en_US.UTF-8 e2e_start english
e2e_wait_window Tovika 60 >/dev/null || e2e_fail "no pet window"
tray_item
e2e_wait 10 menu_is "Settings" "Show · hide pet" "Pause reminders for 30 min" "Pause reminders for 1 hour" \
  "Pause reminders until tomorrow" "Reminders are on" "Quit Tovika" ||
  e2e_fail "English tray menu: $(sni_host labels "$sender" "$path" | tr '\n' '|')"
grep -qxF "ToolTip=Tovika" <(sni_host props "$sender" "$path") || e2e_fail "the tray tooltip is not Tovika"
sni_host click "$sender" "$path" "Settings" || e2e_fail "click Settings"
e2e_wait_window 'Tovika · Settings' 20 >/dev/null || e2e_fail "no window titled 'Tovika · Settings'"
e2e_log "English system: English tray menu and preferences title"
quit_with "Quit Tovika"

# --- a Chinese system, then English chosen in the preferences ----------------------------------
LANG=zh_CN.UTF-8 e2e_start chinese
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "no pet window"
tray_item
e2e_wait 10 menu_is "显示设置" "显示 · 隐藏宠物" "暂停提醒 30 分钟" "暂停提醒 1 小时" "暂停提醒到明天" "提醒进行中" \
  "退出Tovika" ||
  e2e_fail "Chinese tray menu: $(sni_host labels "$sender" "$path" | tr '\n' '|')"
pref_open "$pet"
shot_pref language-zh-preferences
nav 5
at 563 213 # the "English" choice of the language row
e2e_wait 10 menu_is "Settings" "Show · hide pet" "Pause reminders for 30 min" "Pause reminders for 1 hour" \
  "Pause reminders until tomorrow" "Reminders are on" "Quit Tovika" ||
  e2e_fail "the tray menu did not turn English: $(sni_host labels "$sender" "$path" | tr '\n' '|')"
e2e_wait 10 bash -c '[ -n "$(xdotool search --name "^Tovika · Settings$" 2>/dev/null)" ]' ||
  e2e_fail "the preferences window was not re-titled"
shot_pref language-en-preferences
setting_is_english() {
  /usr/bin/python3 -c 'import json,sys; sys.exit(json.load(open(sys.argv[1]))["settings"]["language"] != "en")' \
    "$data/settings.json" 2>/dev/null
}
e2e_wait 5 setting_is_english || e2e_fail "settings.json does not hold language en: $(cat "$data/settings.json")"
e2e_log "Chinese system: Chinese tray menu; English chosen: tray and title turned at once, saved"
quit_with "Quit Tovika"

# --- the choice outlives the program, on the Chinese system -----------------------------------
LANG=zh_CN.UTF-8 e2e_start again
e2e_wait_window Tovika 60 >/dev/null || e2e_fail "no pet window"
tray_item
e2e_wait 10 menu_is "Settings" "Show · hide pet" "Pause reminders for 30 min" "Pause reminders for 1 hour" \
  "Pause reminders until tomorrow" "Reminders are on" "Quit Tovika" ||
  e2e_fail "after a restart the tray menu is $(sni_host labels "$sender" "$path" | tr '\n' '|')"
quit_with "Quit Tovika"
echo "language: ok"
