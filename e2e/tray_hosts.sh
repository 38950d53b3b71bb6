#!/usr/bin/env bash
# The tray icon of the real program in real tray hosts: xfce4-panel's status-notifier area and
# lxqt-panel (which activates an item on a left click whatever the item says it is), under mutter
# in X11 mode as the window manager (it prevents focus stealing) where it is installed. For each
# host:
#  - the icon appears in a panel started before the program (found on a screenshot of the panel);
#  - a double click on the pet opens the preferences in front of the other windows;
#  - with another window just used (clicked), a left click on the icon opens the menu (a new
#    pop-up window), and its "显示设置" shows the preferences window in front of that window and
#    focused;
#  - "显示 · 隐藏宠物" hides the pet and shows it again;
#  - a panel started after the program (the panel restarted) gets the icon, and its "退出Tovika"
#    ends the program with code 0.
# A panel that is not installed is left out with one message, and the scenario then ends as
# skipped (77) once the others have passed.
# Usage: tray_hosts.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

cache="$(dirname "$(readlink -f "$1")")/CMakeCache.txt"
if grep -q '^TOVIKA_BUILD_UI:BOOL=OFF' "$cache" 2>/dev/null; then
  echo "tray_hosts: the program carries the test page, which makes no tray icon: skipped"
  exit 77
fi
xfconfd=""
for f in /usr/lib/*/xfce4/xfconf/xfconfd /usr/lib/xfce4/xfconf/xfconfd; do [ -x "$f" ] && xfconfd="$f" && break; done
hosts=()
missing=()
if command -v xfce4-panel >/dev/null && [ -n "$xfconfd" ]; then hosts+=(xfce4-panel); else missing+=("xfce4-panel (with xfconf)"); fi
if command -v lxqt-panel >/dev/null; then hosts+=(lxqt-panel); else missing+=(lxqt-panel); fi
if [ ${#hosts[@]} -eq 0 ]; then
  echo "tray_hosts: no tray host installed (${missing[*]}): skipped"
  exit 77
fi

# mutter, once it has replaced openbox, is the window manager; picom would compete with it.
e2e_init "$1" --no-compositor
wm_name() { xprop -id "$(xprop -root _NET_SUPPORTING_WM_CHECK | awk '{print $NF}')" _NET_WM_NAME 2>/dev/null; }
wm=openbox
if command -v mutter >/dev/null; then
  e2e_bg mutter mutter --x11 --replace
  e2e_wait 20 bash -c "$(declare -f wm_name); wm_name | grep -q '\"Mutter\"'" || e2e_fail "mutter did not take over from openbox"
  wm=mutter
else
  echo "tray_hosts: mutter is not installed: the raising is checked under openbox, which does not prevent focus stealing"
fi
log="$XDG_DATA_HOME/com.orvane.app/logs/Tovika.log"
strip=32  # the panels' height, at the top of the screen

# The panels' settings: one panel along the top with only the status-notifier area.
mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml" "$XDG_CONFIG_HOME/lxqt"
cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="$strip"/>
      <property name="icon-size" type="uint" value="24"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
EOF
cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<EOF
panels=panel1

[panel1]
plugins=statusnotifier
position=Top
desktop=0
panelSize=$strip
iconSize=22
lockPanel=true
hidable=false

[statusnotifier]
alignment=Right
type=statusnotifier
EOF

watcher_present() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher 2>/dev/null | grep -q true
}
watcher_gone() { ! watcher_present; }

# start_panel HOST: starts the panel and waits until its status-notifier area serves the bus.
start_panel() {
  if [ "$1" = xfce4-panel ]; then
    # The settings daemon reads this scenario's folders only when it is started here (one started
    # by the bus would have the bus's environment).
    if [ -z "${XFCONFD_PID:-}" ]; then
      e2e_bg xfconfd "$xfconfd"
      XFCONFD_PID=$E2E_LAST_PID
    fi
    e2e_bg "xfce4-panel-$2" xfce4-panel
  else
    e2e_bg "lxqt-panel-$2" lxqt-panel
  fi
  PANEL_PID=$E2E_LAST_PID
  e2e_wait 20 watcher_present || e2e_fail "$1 serves no StatusNotifierWatcher"
}

stop_panel() {
  kill -TERM "$PANEL_PID" 2>/dev/null || true
  e2e_wait 10 e2e_all_ended "$PANEL_PID" || kill -KILL "$PANEL_PID" 2>/dev/null || true
  e2e_wait 10 watcher_gone || e2e_fail "the tray host's watcher stayed on the bus"
}

# The panel's window: the mapped window of the panel's class along the top of the screen.
panel_window() {
  local w
  for w in $(xdotool search --onlyvisible --class "^$1\$" 2>/dev/null); do
    # (xfce4-panel adds a line of border to the size asked for.)
    case "$(e2e_geometry "$w")" in "0 0 1280 $strip" | "0 0 1280 $((strip + 1))") echo "$w"; return 0 ;; esac
  done
  return 1
}

# panel_shot NAME: a picture of the panel's window (NAME in the artifacts); prints its path. Taken
# from the window itself: mutter does not composite lxqt-panel's 32-bit window onto this screen.
panel_shot() {
  local out="$E2E_ARTIFACTS/$1.png"
  import -window "$panel" "$out" 2>/dev/null || e2e_fail "screenshot of the panel failed"
  echo "$out"
}

# panel_settled NAME: pictures of the panel until two in a row are the same; the last is NAME.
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

# icon_box EMPTY NAME: "X Y W H" of what the panel shows now and did not show on the picture EMPTY
# (the new icon), or nothing when that is less than an icon.
icon_box() {
  convert "$1" "$(panel_shot "$2")" -compose difference -composite -threshold 1% \
    -format '%@' info: 2>/dev/null | awk -F'[x+]' '$1 >= 12 && $2 >= 12 { print $3, $4, $1, $2 }'
}
icon_shown() { [ -n "$(icon_box "$1" "$2")" ]; }
# find_icon EMPTY NAME: waits for the icon; its middle in ix iy.
find_icon() {
  e2e_wait 20 icon_shown "$1" "$2" || return 1
  read -r ix iy iw ih < <(icon_box "$1" "$2")
  ix=$((ix + iw / 2)) iy=$((iy + ih / 2))
}

popup_boxes() { "$E2E_PYTHON" "$E2E_DIR/xstate.py" popup-boxes | sort; }
# new_popup BEFORE: the largest pop-up window (a menu rather than a tooltip) that is not one of
# BEFORE (a list of popup_boxes; the window manager may have some of its own): "X Y W H".
new_popup() {
  comm -13 <(echo "$1") <(popup_boxes) | awk '{ print $3 * $4, $0 }' | sort -n | tail -n 1 | cut -d' ' -f2-
}

# open_menu HOST NAME: a left click on the icon; waits for the menu and leaves its place in
# mx my mw mh.
open_menu() {
  local before boxes
  before="$(e2e_popups)"
  boxes="$(popup_boxes)"
  e2e_pointer "$ix" "$iy"
  xdotool click 1
  e2e_wait 5 e2e_popups_more_than "$before" || e2e_fail "$1: a left click on the tray icon opened no menu"
  # The menu has its place and size once it is mapped; a tooltip may be there too. A user takes
  # a moment to pick an item: GTK's menus take a release within half a second of their opening as
  # the end of the click that opened them.
  sleep 0.6
  read -r mx my mw mh < <(new_popup "$boxes")
  e2e_screenshot root "tray-hosts-$1-$2" >/dev/null
  [ "${mh:-0}" -ge 30 ] || e2e_fail "$1: the menu is ${mw}x$mh"
}

# pick HOST N: a click on the menu's item N (0 to 6; seven items of equal height: preferences, the
# pet, three pauses of the reminders, resume, quit), then waits for the menu to close.
pick() {
  e2e_pointer $((mx + mw / 2)) $((my + mh * (2 * $2 + 1) / 14))
  xdotool click 1
  e2e_wait 5 e2e_popups_at_most "$base_popups" || e2e_fail "$1: the menu stayed open after a click on item $2"
}

# The window manager's active window (xdotool's own query refuses mutter's long list of supported
# hints).
active_window() {
  local id
  id="$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '/window id/ { print $NF }')"
  [ -n "$id" ] && printf '%d\n' "$id"
}
active_is() { [ "$(active_window)" = "$1" ]; }
# above ID OTHER: ID is stacked above OTHER among the managed windows.
above() {
  local list a b i=0 w
  list="$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')"
  a=-1 b=-1
  for w in $list; do
    [ $((w)) = "$1" ] && a=$i
    [ $((w)) = "$2" ] && b=$i
    i=$((i + 1))
  done
  [ "$a" -gt "$b" ] && [ "$b" -ge 0 ]
}
in_front() { active_is "$1" && above "$1" "$2"; }
# What is in front: the active window and the stacking, bottom to top, by title.
front_state() {
  local w names=""
  for w in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g'); do
    names="$names '$(xdotool getwindowname "$w" 2>/dev/null)'"
  done
  echo "$wm; active '$(xdotool getwindowname "$(active_window)" 2>/dev/null)'; stacking$names"
}

run_host() {
  local host="$1" t0 empty pet pref work work_pid px py panel wx wy ww wh
  t0="$(e2e_now)"
  start_panel "$host" 1
  e2e_wait 10 panel_window "$host" >/dev/null || e2e_fail "$host: no panel window along the top of the screen"
  panel="$(panel_window "$host")"
  panel_settled "tray-hosts-$host-empty" || e2e_fail "$host: the panel never came to rest"
  empty="$E2E_WORK/$host-empty.png"
  cp "$E2E_ARTIFACTS/tray-hosts-$host-empty.png" "$empty"

  e2e_start "$host"
  pet="$(e2e_wait_window Tovika 60)" || e2e_fail "$host: no pet window"
  find_icon "$empty" "tray-hosts-$host-icon" || e2e_fail "$host: the tray icon did not appear in the panel"
  e2e_log "$host: icon at $ix,$iy"
  base_popups="$(e2e_popups)"

  # A window the user works in, and the pet placed away from it.
  e2e_bg "work-$host" xev -geometry 500x300+60+200 -name work
  work_pid=$E2E_LAST_PID
  e2e_wait 10 bash -c '[ -n "$(xdotool search --onlyvisible --name "^work$" 2>/dev/null)" ]' || e2e_fail "no work window"
  work="$(e2e_find_window work)"
  e2e_move "$pet" 900 400
  read -r px py _ _ < <(e2e_geometry "$pet")

  # A double click on the pet shows the preferences in front.
  pet_drew() {
    local colours
    colours="$(convert "$(e2e_screenshot root tray-hosts-pet)" -crop 320x360+"$px"+"$py" +repage -unique-colors -format '%w' info:)"
    [ "$colours" -ge 8 ]
  }
  e2e_wait 15 pet_drew || e2e_fail "$host: the pet page drew nothing"
  e2e_pointer $((px + 160)) $((py + 300))
  xdotool click --repeat 2 --delay 80 1
  pref="$(e2e_wait_window 'Tovika · 设置' 15)" || e2e_fail "$host: a double click on the pet did not open the preferences"
  e2e_wait 5 in_front "$pref" "$work" ||
    e2e_fail "$host: the preferences opened by a double click are not in front ($(front_state))"
  # Closed as a click on its close button does (the window manager's close request).
  wmctrl -i -c "$pref"
  e2e_wait 10 e2e_is_unmapped "$pref" || e2e_fail "$host: the preferences did not close"
  # The window manager gives the focus to another window once it has seen the window go, with a
  # time that a click sent before that would not beat.
  not_active() { ! active_is "$1"; }
  e2e_wait 5 not_active "$pref" || e2e_fail "$host: the closed preferences kept the focus"

  # The user works in another window, then asks the tray for the preferences.
  read -r wx wy ww wh < <(e2e_geometry "$work")
  e2e_pointer $((wx + ww / 2)) $((wy + wh / 2))
  xdotool click 1
  # A busy machine can keep the window manager from seeing the first click in time: one more.
  if ! e2e_wait 5 active_is "$work"; then
    e2e_log "$host: the work window is not active after a click ($(front_state)); clicking again"
    xdotool click 1
    e2e_wait 10 active_is "$work" || e2e_fail "$host: the work window did not take the focus ($(front_state))"
  fi
  open_menu "$host" menu
  pick "$host" 0
  e2e_wait 15 e2e_is_mapped "$pref" || e2e_fail "$host: 显示设置 did not show the preferences"
  e2e_wait 5 in_front "$pref" "$work" ||
    e2e_fail "$host: the preferences shown from the tray are not in front of the window just used ($(front_state))"
  e2e_screenshot root "tray-hosts-$host-preferences" >/dev/null

  open_menu "$host" toggle
  pick "$host" 1
  e2e_wait 10 e2e_is_unmapped "$pet" || e2e_fail "$host: 显示 · 隐藏宠物 did not hide the pet"
  open_menu "$host" toggle-again
  pick "$host" 1
  e2e_wait 10 e2e_is_mapped "$pet" || e2e_fail "$host: 显示 · 隐藏宠物 did not show the pet again"

  # The panel ends and starts again, after the program: the icon comes back.
  stop_panel
  start_panel "$host" 2
  e2e_wait 10 panel_window "$host" >/dev/null || e2e_fail "$host: no panel window after the restart"
  panel="$(panel_window "$host")"
  find_icon "$empty" "tray-hosts-$host-icon-again" ||
    e2e_fail "$host: a panel started after the program did not get the tray icon"
  open_menu "$host" quit
  pick "$host" 6
  ended() { ! e2e_alive; }
  e2e_wait 10 ended || e2e_fail "$host: 退出Tovika did not end the program"
  set +e
  wait "$E2E_PID"
  local rc=$?
  set -e
  [ "$rc" -eq 0 ] || e2e_fail "$host: the program ended with $rc after 退出Tovika"
  stop_panel
  kill -TERM "$work_pid" 2>/dev/null || true
  e2e_wait 5 e2e_all_ended "$work_pid" || true
  e2e_log "$host: ok in $(( ($(e2e_now) - t0) / 1000000 )) ms"
}

for host in "${hosts[@]}"; do run_host "$host"; done
# A host was there from the start every time: no record of a missing one.
if grep -q 'no tray host' "$log"; then e2e_fail "a record of a missing tray host: $(grep 'tray' "$log")"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "tray_hosts: ${missing[*]} not installed: only ${hosts[*]} checked: skipped"
  exit 77
fi
echo "tray_hosts: ok (${hosts[*]}, window manager $wm)"
