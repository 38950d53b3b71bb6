#!/usr/bin/env bash
# The transparent pet window repaints what leaves its page, under Xvfb, openbox and a compositor
# in front of a white window:
#  - the otter's breath shrinks back as well as grows: the part of the window that is not the
#    white window below gets smaller again (it would only ever grow if old pixels stayed);
#  - a click starts the pomodoro and shows the countdown badge; a second click stops it and the
#    badge's place shows the white window below again, with no trace of the badge.
# Usage: repaint.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
e2e_init "$1"

e2e_start_below
e2e_start
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "the pet window was not mapped"
e2e_move "$pet" 860 380
read -r px py _ _ < <(e2e_geometry "$pet")
xdotool mousemove 5 5
sleep 2

PAPER="255,253,248"  # the badge
WHITE="255,255,255"

# --- the breath: over one cycle (3.2 s) the drawn part of the window grows and shrinks again
counts=()
for i in $(seq 1 12); do
  shot="$(e2e_screenshot root "breath-$i")"
  counts+=($((320 * 360 - $(e2e_count_colour "$shot" "$px" "$py" 320 360 "$WHITE"))))
  sleep 0.25
done
e2e_log "drawn pixels over a breath: ${counts[*]}"
falls=0
for ((i = 1; i < ${#counts[@]}; i++)); do
  [ "${counts[i]}" -lt "${counts[i - 1]}" ] && falls=$((falls + 1))
done
[ "$falls" -ge 1 ] || e2e_fail "the breath never shrinks back on screen (drawn pixels ${counts[*]})"

# --- the countdown badge comes and goes
badge_area=($((px + 110)) $((py + 150)) 100 45)
xdotool mousemove --sync $((px + 160)) $((py + 280)) click 1
e2e_wait_colour badge-shown "${badge_area[@]}" "$PAPER" 300 ||
  e2e_fail "no countdown badge after a click ($E2E_COUNT badge pixels, $E2E_SHOT)"
sleep 0.6   # past the double-click window: the next click is a click of its own
xdotool click 1
e2e_wait_colour badge-gone "${badge_area[@]}" "$WHITE" 4500 ||
  e2e_fail "the badge's place does not show the window below after stopping ($E2E_COUNT of 4500 white pixels, $E2E_SHOT)"
e2e_alive || e2e_fail "the program ended"
echo "repaint scenario passed"
