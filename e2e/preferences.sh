#!/usr/bin/env bash
# The preferences window of the real program under Xvfb, openbox and a compositor:
#  - a double click on the pet opens it, and so does the tray menu's "显示设置";
#  - its title bar drags the window;
#  - every section is drawn (screenshots of all six in both themes, in the artifacts folder);
#  - the autostart switch adds and removes the autostart entry;
#  - a minutes field typed "0" and left stores 1;
#  - a click on the "极简风" theme card restyles this window once the 300 ms save has gone out,
#    and the pet window through the core's broadcast;
#  - a click on the "50%" size tag resizes the pet window to 160 × 180;
#  - settings.json then holds the new record, two-space indented with sorted keys;
#  - closing the window hides it, the program lives on and the pet takes the pointer again.
# Page coordinates below are for the 720 × 560 window and the page's own layout.
# Usage: preferences.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
. "$here/prefs_lib.sh"
e2e_init "$1"
sni_host() { /usr/bin/python3 "$here/sni_host.py" "$@"; }
data="$XDG_DATA_HOME/com.orvane.app"

cache="$(dirname "$E2E_BIN")/CMakeCache.txt"
# A build without the page build serves the test page, unless it was given a built page bundle.
if grep -q '^TOVIKA_BUILD_UI:BOOL=OFF' "$cache" 2>/dev/null && ! grep -q '^TOVIKA_PAGE_DIR:' "$cache"; then
  echo "preferences: the program carries the test page, not the preferences view: skipped"
  exit 77
fi

# Statistics of today and this week, so that the statistics section shows its bars.
mkdir -p "$data"
/usr/bin/python3 - "$data/stats.json" <<'EOF'
import datetime, json, sys
today = datetime.date.today()
monday = today - datetime.timedelta(days=today.weekday())
week = [0, 2, 4, 0, 1, 0, 0]
stats = {"date": today.isoformat(), "week_start": monday.isoformat(),
         "today": {"pomodoros": 3, "water_checkins": 5, "slacking_hits": 1}, "week_pomodoros": week}
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump({"stats": stats}, f, indent=2, sort_keys=True)
EOF

# A plain window under everything that reports the clicks it gets.
e2e_start_below

registered="$E2E_WORK/registered"
e2e_bg sni-host sni_host watch "$registered"
e2e_wait 10 bash -c "gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.NameHasOwner org.kde.StatusNotifierWatcher | grep -q true" ||
  e2e_fail "the stand-in tray host did not start"

e2e_start
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "no pet window"
e2e_move "$pet" 900 400
read -r px py _ _ < <(e2e_geometry "$pet")

# --- opening from the pet -------------------------------------------------------------------
pref_open "$pet"
[ "$fw" = 720 ] && [ "$fh" = 560 ] || e2e_fail "preferences window is ${fw}x${fh}, not 720x560"
e2e_log "preferences at $fx,$fy"

# The title bar is a drag region: press on it, move, release; the window follows the pointer.
e2e_drag "$pref" $((fx + 300)) $((fy + 22)) 100 50 10 || true
read -r x1 y1 _ _ < <(e2e_geometry "$pref")
dx=$((x1 - fx)) dy=$((y1 - fy))
[ "$dx" -ge 90 ] && [ "$dx" -le 110 ] && [ "$dy" -ge 40 ] && [ "$dy" -le 60 ] ||
  e2e_fail "dragging the title bar moved the window by ($dx, $dy), not about (100, 50)"
# A press on the page below the title bar moves nothing (the pointer is moved about with the
# button held for a second: the window would have followed by then).
e2e_drag "$pref" $((x1 + 400)) $((y1 + 520)) 64 0 1 || true
read -r x2 y2 _ _ < <(e2e_geometry "$pref")
[ "$x2" = "$x1" ] && [ "$y2" = "$y1" ] || e2e_fail "a drag on the page body moved the window"
e2e_move "$pref" 20 20
read -r fx fy fw fh < <(e2e_geometry "$pref")

# setting PATH: a member of the stored record ("reminder.water_interval"), as Python prints it.
setting() {
  /usr/bin/python3 -c 'import json, sys
v = json.load(open(sys.argv[1], encoding="utf-8"))["settings"]
for k in sys.argv[2].split("."): v = v[k]
print(v)' "$data/settings.json" "$1" 2>/dev/null
}
setting_is() { [ "$(setting "$1")" = "$2" ]; }
# The preferences window's background, at its bottom left corner.
pref_bg() { e2e_pixel "$(e2e_screenshot root preferences-probe)" $((fx + 10)) $((fy + 540)); }
pref_bg_is() { [ "$(pref_bg)" = "$1" ]; }
pet_size_is() { local w h; read -r _ _ w h < <(e2e_geometry "$pet"); [ "$w" = "$1" ] && [ "$h" = "$2" ]; }

names=(reminder pomodoro slacking character stats about)
shots() {
  local theme="$1" i
  for i in 0 1 2 3 4 5; do
    nav "$i"
    shot_pref "preferences-$theme-$((i + 1))-${names[$i]}"
    if [ "$i" = 3 ] || [ "$i" = 5 ]; then
      scroll_down
      shot_pref "preferences-$theme-$((i + 1))-${names[$i]}-bottom"
    fi
  done
}

shots journal

# --- autostart: the switch turns the XDG autostart entry on and off ----------------------------
entry="$XDG_CONFIG_HOME/autostart/Tovika.desktop"
[ ! -e "$entry" ] || e2e_fail "an autostart entry exists before the switch was touched"
nav 0
nav 5
at 659 157
e2e_wait 5 test -f "$entry" || e2e_fail "the autostart switch did not create $entry"
shot_pref preferences-journal-6-about-autostart-on
at 659 157
e2e_wait 5 test ! -e "$entry" || e2e_fail "the autostart switch did not remove $entry"

# --- a minutes field: "0" typed and left stores 1 ----------------------------------------------
nav 0
at 573 157
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 40 0
xdotool key Tab
e2e_wait 5 setting_is reminder.water_interval 1 ||
  e2e_fail "water interval typed 0 was not stored as 1: $(cat "$data/settings.json" 2>/dev/null)"

# --- theme ---------------------------------------------------------------------------------------
nav 3
pet_ink() {  # pixels of the journal outline colour in the pet window
  local s
  s="$(e2e_screenshot root preferences-pet-probe)"
  convert "$s" -crop 320x360+"$px"+"$py" +repage -format %c histogram:info:- | awk 'tolower($0) ~ /#4a3f35/ {print $1+0; f=1} END {if (!f) print 0}'
}
ink_before="$(pet_ink)"
[ "$ink_before" -gt 20 ] || e2e_fail "the pet is not drawn in the journal ink ($ink_before pixels)"
e2e_pointer $((fx + 558)) $((fy + 430))
start=$(date +%s%N)
xdotool click 1
shot_now preferences-theme-early
early_ms=$(( ($(date +%s%N) - start) / 1000000 ))
early="$(e2e_pixel "$E2E_ARTIFACTS/preferences-theme-early.png" 10 540)"
if [ "$early_ms" -lt 250 ]; then
  [ "$early" = "246,239,228" ] || e2e_fail "the window changed theme before the save (${early_ms} ms: $early)"
else
  e2e_log "early screenshot took ${early_ms} ms: restyle timing not checked"
fi
e2e_wait 5 pref_bg_is 250,250,250 || e2e_fail "the window did not take the minimal theme ($(pref_bg))"
e2e_wait 5 setting_is theme minimal || e2e_fail "settings.json does not hold the minimal theme"
# The record is written when the page saves, and the page applies the theme in the same step:
# the write time tells when the window was restyled (counted from just before the click).
saved_ms=$(( $(stat -c '%.9Y' "$data/settings.json" | tr -d .) / 1000000 - start / 1000000 ))
[ "$saved_ms" -ge 300 ] && [ "$saved_ms" -lt 3000 ] || e2e_fail "the theme was saved ${saved_ms} ms after the click"
e2e_log "theme saved and applied ${saved_ms} ms after the click"
pet_ink_gone() { ink_after="$(pet_ink)"; [ "$ink_after" -lt $((ink_before / 10)) ]; }
e2e_wait 5 pet_ink_gone || e2e_fail "the pet window kept the journal ink ($ink_before → $ink_after pixels)"
e2e_log "pet journal-ink pixels: $ink_before → $ink_after"

# --- pet size ------------------------------------------------------------------------------------
scroll_down
shot_pref preferences-size-before
at 423 416
e2e_wait 5 pet_size_is 160 180 ||
  e2e_fail "the pet window is $(e2e_geometry "$pet"), not 160x180 after the 50% size tag (stored pet_scale: $(setting pet_scale))"
# The otter drawn at half size: its fur lies in the lower half of the smaller window, where the
# drawing at full size had none.
e2e_wait_colour preferences-pet-half-size "$px" "$py" 160 180 "169,129,92" 500 ||
  e2e_fail "the pet is not drawn at half size ($E2E_COUNT fur pixels, $E2E_SHOT)"

# --- settings.json ---------------------------------------------------------------------------------
e2e_wait 5 setting_is pet_scale 0.5 || e2e_fail "settings.json does not hold pet_scale 0.5"
/usr/bin/python3 - "$data/settings.json" <<'EOF' || e2e_fail "settings.json: $(cat "$data/settings.json")"
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
doc = json.loads(text)
assert list(doc) == ["settings"], list(doc)
s = doc["settings"]
assert text == json.dumps(doc, indent=2, sort_keys=True, ensure_ascii=False), "not sorted, two-space, raw UTF-8"
expected = {
    "character": "otter", "language": "system", "pet_scale": 0.5, "sound_enabled": True, "theme": "minimal",
    "pomodoro": {"break_minutes": 5, "long_break_every": 0, "long_break_minutes": 15, "work_minutes": 25},
    "reminder": {"stretch_enabled": True, "stretch_interval": 45, "stretch_text": "起来活动一下吧～",
                 "water_enabled": True, "water_interval": 1, "water_text": "该喝水了～"},
    "slacking": {"blacklist": ["bilibili", "抖音"], "enabled": True, "text": "你又在摸鱼！"},
    "quiet_fullscreen": True, "quiet_in_calls": True, "away": {"enabled": True, "idle_minutes": 5},
    "still_pet": "system",
    "schedule": {"days": ["mon", "tue", "wed", "thu", "fri"], "enabled": False, "end": "18:00", "start": "09:00"},
}
assert s == expected, s
print("settings.json: sorted keys, new record")
EOF

shots minimal
# The uninstall button armed (one press only: nothing is sent).
nav 5
scroll_down
uninstall_press || e2e_fail "the uninstall button did not change on its first press"
shot_pref preferences-minimal-6-about-armed

# --- closing -----------------------------------------------------------------------------------------
e2e_close "$pref"
e2e_wait 10 e2e_is_unmapped "$pref" || e2e_fail "the preferences window did not hide"
e2e_alive || e2e_fail "the program ended when the preferences closed"
# Opening the preferences turned the pet's pointer off; closing them turns it back on. The pet is
# now half size: its middle is lower in the smaller window.
e2e_wait 5 e2e_takes_pointer "$pet" || e2e_fail "after the preferences closed, the pet still lets the pointer through"
read -r px py pw ph < <(e2e_geometry "$pet")
# The pointer shape follows the half-size drawing (pictures of the resized window come one by one)
# into the lower third of the smaller window, where the otter stands. Where in that band depends
# on the last walk (up to a third of the window either way), so the click goes to the middle of the
# largest part of the shape found there.
# The shape drawn for the full-size window would reach past the smaller one: the whole shape lies
# inside it.
lower_point() { "$E2E_PYTHON" "$E2E_DIR/xstate.py" point-below "$pet" $((ph * 2 / 3)); }
half_size_shape() {
  local r b
  read -r _ _ r b _ < <("$E2E_PYTHON" "$E2E_DIR/xstate.py" input-box "$pet") || return 1
  [ -n "$b" ] && [ "$r" -le "$pw" ] && [ "$b" -le "$ph" ] && lower_point >/dev/null
}
e2e_wait 5 half_size_shape ||
  e2e_fail "the pointer shape does not reach the half-size otter ($("$E2E_PYTHON" "$E2E_DIR/xstate.py" input-box "$pet") in ${pw}x$ph)"
# The otter may set off on a walk between the look at the shape and the click, taking the shape
# with it: a click that went through is tried again (up to three times) with the shape seen anew.
taken=""
for _ in 1 2 3; do
  read -r hx hy < <(lower_point) || { sleep 0.2; continue; }
  before="$(e2e_below_clicks)"
  e2e_pointer $((px + hx)) $((py + hy)); xdotool click 1
  e2e_below_sync
  if [ "$(e2e_below_clicks)" = "$before" ]; then taken=1; break; fi
  e2e_log "a click on the otter at $hx,$hy went through; trying again"
done
[ -n "$taken" ] || e2e_fail "after the preferences closed, the pet still lets clicks through"

# --- opening from the tray ----------------------------------------------------------------------------
e2e_wait 20 test -s "$registered" || e2e_fail "the tray item did not register"
read -r sender path <"$registered"
sni_host click "$sender" "$path" "显示设置" || e2e_fail "click 显示设置"
e2e_wait 15 e2e_is_mapped "$pref" || e2e_fail "显示设置 did not show the preferences window"
read -r fx fy fw fh < <(e2e_geometry "$pref")
shot_pref preferences-from-tray
echo "preferences: ok"
