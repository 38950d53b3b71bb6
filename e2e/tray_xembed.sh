#!/usr/bin/env bash
# The tray icon on a panel that speaks only the older XEmbed system-tray protocol: Debian's tint2
# with only its system tray, and no StatusNotifierWatcher on the session bus.
#  - the icon appears in tint2's tray (found on a picture of the panel), with the tooltip "Tovika";
#  - a left click on it opens the menu, and its "显示设置" shows the preferences window;
#  - once a StatusNotifierWatcher appears (a stand-in host), the icon leaves tint2's tray and the
#    StatusNotifierItem registers with the watcher; once the watcher goes, the icon is back in
#    the tray;
#  - the menu's "退出Tovika" ends the program with code 0.
# Skipped (77) where tint2 is not installed.
# Usage: tray_xembed.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

cache="$(dirname "$(readlink -f "$1")")/CMakeCache.txt"
if grep -q '^TOVIKA_BUILD_UI:BOOL=OFF' "$cache" 2>/dev/null; then
  echo "tray_xembed: the program carries the test page, which makes no tray icon: skipped"
  exit 77
fi
if ! command -v tint2 >/dev/null; then
  echo "tray_xembed: tint2 is not installed: skipped"
  exit 77
fi
e2e_init "$1" --no-compositor
strip=32

# One panel along the top: a dark bar holding the system tray only.
cat >"$E2E_WORK/tint2rc" <<EOF
rounded = 0
border_width = 0
background_color = #303030 100
border_color = #303030 100
panel_items = S
panel_size = 100% $strip
panel_position = top center horizontal
panel_background_id = 1
panel_layer = top
panel_dock = 0
wm_menu = 0
disable_transparency = 1
systray_padding = 4 4 4
systray_background_id = 0
systray_icon_size = 24
systray_sort = ascending
EOF

watcher_present() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true
}
watcher_present && e2e_fail "a StatusNotifierWatcher is on the private bus already"

panel_window() {
  local w
  for w in $(xdotool search --onlyvisible --class '^tint2$' 2>/dev/null); do
    case "$(e2e_geometry "$w")" in "0 0 1280 $strip") echo "$w"; return 0 ;; esac
  done
  return 1
}
panel_shot() {
  local out="$E2E_ARTIFACTS/$1.png"
  import -window root -crop "1280x$strip+0+0" +repage "$out" 2>/dev/null || e2e_fail "screenshot of the panel failed"
  echo "$out"
}
panel_settled() {
  local end shot prev="$E2E_WORK/panel-previous.png"
  end="$(e2e_deadline 5)"
  rm -f "$prev"
  while :; do
    shot="$(panel_shot "$1")"
    if [ -f "$prev" ] && [ "$(compare -metric AE "$prev" "$shot" null: 2>&1)" = 0 ]; then return 0; fi
    [ "$(e2e_now)" -lt "$end" ] || return 1
    cp "$shot" "$prev"
    sleep 0.2
  done
}
# icon_box NAME: "X Y W H" of what the panel shows now and did not show when it was empty.
icon_box() {
  convert "$empty" "$(panel_shot "$1")" -compose difference -composite -threshold 1% \
    -format '%@' info: 2>/dev/null | awk -F'[x+]' '$1 >= 12 && $2 >= 12 { print $3, $4, $1, $2 }'
}
icon_shown() { [ -n "$(icon_box "$1")" ]; }
icon_gone() { ! icon_shown "$1"; }
find_icon() {
  e2e_wait 20 icon_shown "$1" || return 1
  read -r ix iy iw ih < <(icon_box "$1")
  ix=$((ix + iw / 2)) iy=$((iy + ih / 2))
}

popup_boxes() { "$E2E_PYTHON" "$E2E_DIR/xstate.py" popup-boxes | sort; }
new_popup() {
  comm -13 <(echo "$1") <(popup_boxes) | awk '{ print $3 * $4, $0 }' | sort -n | tail -n 1 | cut -d' ' -f2-
}
# open_menu NAME: a left click on the icon; waits for the menu, its place in mx my mw mh.
open_menu() {
  local before boxes
  before="$(e2e_popups)"
  boxes="$(popup_boxes)"
  e2e_pointer "$ix" "$iy"
  xdotool click 1
  e2e_wait 5 e2e_popups_more_than "$before" || e2e_fail "a left click on the XEmbed tray icon opened no menu"
  # GTK's menus take a release within half a second of their opening as the end of the click.
  sleep 0.6
  read -r mx my mw mh < <(new_popup "$boxes")
  e2e_screenshot root "tray-xembed-$1" >/dev/null
  [ "${mh:-0}" -ge 30 ] || e2e_fail "the menu is ${mw}x$mh"
}
# pick N: a click on the menu's item N (0 to 6, of equal height: preferences, the pet, three pauses
# of the reminders, resume, quit); waits for the menu to close.
pick() {
  e2e_pointer $((mx + mw / 2)) $((my + mh * (2 * $1 + 1) / 14))
  xdotool click 1
  e2e_wait 5 e2e_popups_at_most "$base_popups" || e2e_fail "the menu stayed open after a click on item $1"
}

e2e_bg tint2 tint2 -c "$E2E_WORK/tint2rc"
e2e_wait 20 panel_window >/dev/null || e2e_fail "no tint2 panel along the top of the screen"
panel_settled tray-xembed-empty || e2e_fail "the panel never came to rest"
empty="$E2E_WORK/empty.png"
cp "$E2E_ARTIFACTS/tray-xembed-empty.png" "$empty"

e2e_start
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "no pet window"
find_icon tray-xembed-icon || e2e_fail "the tray icon did not appear in tint2's system tray"
e2e_log "icon at $ix,$iy"
base_popups="$(e2e_popups)"

# The tooltip: resting the pointer on the icon shows a pop-up.
e2e_pointer "$ix" "$iy"
e2e_wait 5 e2e_popups_more_than "$base_popups" || e2e_fail "no tooltip over the icon"
e2e_screenshot root tray-xembed-tooltip >/dev/null
e2e_pointer 640 400
e2e_wait 5 e2e_popups_at_most "$base_popups" || e2e_fail "the tooltip stayed"

open_menu menu
pick 0
pref="$(e2e_wait_window 'Tovika · 设置' 15)" || e2e_fail "显示设置 from the XEmbed icon did not show the preferences"
wmctrl -i -c "$pref"
e2e_wait 10 e2e_is_unmapped "$pref" || e2e_fail "the preferences did not close"

# A StatusNotifier host appears: the icon moves there, and back when it goes.
e2e_bg watcher "$E2E_PYTHON" "$E2E_DIR/sni_host.py" watch "$E2E_WORK/items"
watcher_pid=$E2E_LAST_PID
e2e_wait 10 watcher_present || e2e_fail "the stand-in watcher did not take its name"
e2e_wait 10 test -s "$E2E_WORK/items" || e2e_fail "the StatusNotifierItem did not register with the new watcher"
e2e_wait 10 icon_gone tray-xembed-moved || e2e_fail "the XEmbed icon stayed in the tray beside the StatusNotifierItem"
kill -TERM "$watcher_pid"
e2e_wait 10 e2e_all_ended "$watcher_pid" || e2e_fail "the stand-in watcher did not end"
find_icon tray-xembed-back || e2e_fail "the icon did not come back to tint2's tray once the watcher went"

open_menu quit
pick 6
ended() { ! e2e_alive; }
e2e_wait 10 ended || e2e_fail "退出Tovika did not end the program"
set +e
wait "$E2E_PID"
rc=$?
set -e
[ "$rc" -eq 0 ] || e2e_fail "the program ended with $rc after 退出Tovika"
echo "tray_xembed: icon in tint2's tray, tooltip, menu, move to and from a StatusNotifierWatcher, quit"
