#!/usr/bin/env bash
# Dragging the pet window: a press on the pet and a move of more than 4 pixels start a window drag
# that moves the window with the pointer; after the release a single click on the pet is a click
# again (the shell hands the page the release that the window manager took), so it starts a
# pomodoro and the countdown badge appears above the pet.
# Usage: drag.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
e2e_init "$1"
e2e_start_below

e2e_start
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "the pet window was not mapped"
xdotool windowmove --sync "$pet" 300 200 || true
sleep 3
read -r x0 y0 _ _ < <(e2e_geometry "$pet")

# Press on the pet, move in small steps, release.
sx=$((x0 + 160)) sy=$((y0 + 300))
xdotool mousemove --sync "$sx" "$sy" mousedown 1
for step in 2 4 8 16 32 64 100; do xdotool mousemove --sync $((sx + step)) $((sy + step / 2)); sleep 0.05; done
sleep 0.3
xdotool mouseup 1
sleep 0.5
read -r x1 y1 _ _ < <(e2e_geometry "$pet")
dx=$((x1 - x0)) dy=$((y1 - y0))
[ "$dx" -ge 90 ] && [ "$dx" -le 110 ] && [ "$dy" -ge 40 ] && [ "$dy" -le 60 ] ||
  e2e_fail "the drag moved the window by ($dx, $dy), not about (100, 50)"

badge_colours() {
  local shot
  shot="$(e2e_screenshot root drag-"$1")"
  convert "$shot" -crop 240x120+$((x1 + 40))+$((y1 + 60)) +repage -unique-colors -format '%w' info:
}
[ "$(badge_colours before)" -le 2 ] || e2e_fail "something is drawn above the pet before the click"

# One click, then the countdown badge shows above the pet.
xdotool mousemove --sync $((x1 + 160)) $((y1 + 300)) click 1
shown=""
for ((i = 0; i < 20; i++)); do
  sleep 0.25
  if [ "$(badge_colours after)" -gt 2 ]; then shown=1; break; fi
done
[ -n "$shown" ] || e2e_fail "a click after the drag did not start the pomodoro (no badge above the pet)"
e2e_alive || e2e_fail "the program ended"
echo "drag: ok"
