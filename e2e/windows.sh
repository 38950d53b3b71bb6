#!/usr/bin/env bash
# The two windows of the real program under Xvfb, openbox and a compositor:
#  - the pet window is mapped at 320 × 360, kept above, skipped by taskbar and pager; its page is
#    drawn on a transparent background (a screenshot shows the window below through it);
#  - the preferences window is not mapped at start;
#  - opening the preferences from the pet's context menu maps them and makes the pet let the
#    pointer through (a click at its place reaches the window below); closing them hides them,
#    gives the pet the pointer back and the process lives on;
#  - closing the pet hides it and the process lives on.
# Usage: windows.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
e2e_init "$1"

# A plain window under everything that reports the clicks it gets.
e2e_start_below

e2e_start
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "the pet window was not mapped"
read -r _ _ w h < <(e2e_geometry "$pet")
[ "$w" = 320 ] && [ "$h" = 360 ] || e2e_fail "pet window is ${w}x${h}, not 320x360"
state="$(e2e_net_wm_state "$pet")"
for atom in _NET_WM_STATE_ABOVE _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_SKIP_PAGER; do
  [[ "$state" == *"$atom"* ]] || e2e_fail "pet window lacks $atom: $state"
done
[ -z "$(e2e_find_window 'Tovika · 设置')" ] || e2e_fail "the preferences window is mapped at start"

# Out of the way of the preferences window, which the window manager places in the middle.
xdotool windowmove --sync "$pet" 900 400 || true
e2e_wait 5 bash -c "xwininfo -id $pet | grep -q 'Absolute upper-left X:  900'" || e2e_fail "could not move the pet"
read -r px py _ _ < <(e2e_geometry "$pet")

# Transparent background: once the page has painted, the corner shows the window below (white)
# while the page draws something of its own.
for ((i = 0; i < 15; i++)); do
  sleep 1
  shot="$(e2e_screenshot root windows-pet)"
  corner="$(e2e_pixel "$shot" $((px + 3)) $((py + 3)))"
  colours="$(convert "$shot" -crop 320x360+"$px"+"$py" +repage -unique-colors -format '%w' info:)"
  [ "$corner" = "255,255,255" ] && [ "$colours" -ge 8 ] && break
done
[ "$corner" = "255,255,255" ] || e2e_fail "pet window corner is $corner, not the white window below ($shot)"
[ "$colours" -ge 8 ] || e2e_fail "the pet page drew nothing ($colours colours in the window)"

clicks() { grep -c '^ButtonPress' "$E2E_WORK/below.out" || true; }
click_at() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.4; }
cx=$((px + 160)) cy=$((py + 300))

# The pet takes the pointer: a click on it does not reach the window below.
before="$(clicks)"
click_at "$cx" "$cy"
[ "$(clicks)" = "$before" ] || e2e_fail "a click on the pet reached the window below"
sleep 0.5  # let the click's own consequences settle

# Preferences through the pet's context menu: its first item opens them.
xdotool mousemove --sync "$cx" "$cy" click 3
sleep 0.8
xdotool key Down Return
pref="$(e2e_wait_window 'Tovika · 设置' 15)" || e2e_fail "the preferences window did not map"
xdotool windowmove --sync "$pref" 0 0 || true
read -r _ _ w h < <(e2e_geometry "$pref")
[ "$w" -ge 640 ] && [ "$h" -ge 480 ] || e2e_fail "preferences window is ${w}x${h}"
sleep 1
e2e_screenshot root windows-preferences >/dev/null

before="$(clicks)"
click_at "$cx" "$cy"
[ "$(clicks)" -gt "$before" ] || e2e_fail "with the preferences shown, a click on the pet did not reach the window below"

# Closing the preferences hides them and gives the pet the pointer back.
e2e_close "$pref"
e2e_wait 10 e2e_is_unmapped "$pref" || e2e_fail "the preferences window did not hide"
e2e_alive || e2e_fail "the program ended when the preferences closed"
sleep 0.5
before="$(clicks)"
click_at "$cx" "$cy"
[ "$(clicks)" = "$before" ] || e2e_fail "after the preferences closed, the pet still lets clicks through"

# Closing the pet hides it; the program lives on.
e2e_close "$pet"
e2e_wait 10 e2e_is_unmapped "$pet" || e2e_fail "the pet window did not hide"
sleep 1
e2e_alive || e2e_fail "the program ended when the pet closed"
echo "windows: ok"
