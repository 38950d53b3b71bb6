#!/usr/bin/env bash
# The pet on a screen with a scale factor of 2 (GDK_SCALE=2) under Xvfb, openbox and a
# compositor: the window is 640 × 720 device pixels and the otter is drawn at twice its size, in
# its place near the bottom centre, on a transparent background.
# Usage: hidpi.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
e2e_init "$1"

e2e_start_below
export GDK_SCALE=2
e2e_start
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "the pet window was not mapped"
e2e_move "$pet" 100 40
read -r px py w h < <(e2e_geometry "$pet")
[ "$w" = 640 ] && [ "$h" = 720 ] || e2e_fail "pet window is ${w}x${h}, not 640x720"
xdotool mousemove 5 5
OTTER="169,129,92"
# At scale 1 the otter has more than 3000 fur pixels between x 95..225 and y 190..340.
e2e_wait_colour hidpi-pet "$px" "$py" 640 720 "$OTTER" 12000 ||
  e2e_fail "no otter drawn at twice its size ($E2E_COUNT fur pixels, $E2E_SHOT)"
fur="$E2E_COUNT" shot="$E2E_SHOT"
inside="$(e2e_count_colour "$shot" $((px + 180)) $((py + 370)) 280 320 "$OTTER")"
[ "$inside" = "$fur" ] || e2e_fail "the otter is not where it should stand ($inside of $fur fur pixels, $shot)"
c="$(e2e_pixel "$shot" $((px + 6)) $((py + 6)))"
[ "$c" = "255,255,255" ] || e2e_fail "the pet window is not transparent in its corner: $c ($shot)"
echo "hidpi scenario passed"
