#!/usr/bin/env bash
# Quiet in calls, in the real program under Xvfb, openbox and a compositor, with a sound server of
# the scenario's own (PulseAudio on a socket in the work folder, told to the program through
# PULSE_SERVER) and the water reminder every minute:
#  - a recording stream opened by another program (parecord from a source) is a call: the water
#    reminder that falls due one minute after the start shows no bubble, and the pet stays;
#  - closing the stream ends the call, and the held reminder's bubble appears.
# Usage: call_quiet.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"

for p in pulseaudio parecord pactl; do
  command -v "$p" >/dev/null 2>&1 || { echo "SKIP: $p is not installed" >&2; exit 77; }
done

e2e_init "$1"

e2e_settings reminder.water_enabled=true reminder.water_interval=1 reminder.stretch_enabled=false \
  away.enabled=false

PAPER="255,253,248"  # journal surfaces: the bubble

# The sound server, with one source to record from; nobody else's session is touched.
export PULSE_SERVER="unix:$E2E_WORK/pulse-native"
e2e_bg pulseaudio env HOME="$E2E_WORK" XDG_RUNTIME_DIR="$E2E_WORK" pulseaudio -n --daemonize=no \
  --exit-idle-time=-1 --use-pid-file=no --system=false --disable-shm=yes --log-target=stderr \
  "--load=module-native-protocol-unix auth-anonymous=1 socket=$E2E_WORK/pulse-native" \
  "--load=module-null-source source_name=mic"
e2e_wait 10 bash -c 'pactl info >/dev/null 2>&1' || e2e_fail "the scenario's sound server did not start"

# The call begins before the program: another program records from the microphone.
e2e_bg parecord parecord --device=mic /dev/null
record=$E2E_LAST_PID
e2e_wait 5 bash -c 'pactl list short source-outputs | grep -q .' || e2e_fail "parecord opened no stream"

e2e_start
started=$(e2e_now)
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "the pet window was not mapped"
e2e_move "$pet" 860 380
read -r px py _ _ < <(e2e_geometry "$pet")
bubble_area=($((px + 37)) $((py + 20)) 246 140)

# The water reminder falls due one minute after the start; the call holds it, the pet stays.
e2e_past "$started" 66000
e2e_is_mapped "$pet" || e2e_fail "the pet window hid during a call"
shot="$(e2e_screenshot root call-held)"
count="$(e2e_count_colour "$shot" "${bubble_area[@]}" "$PAPER")"
[ "$count" -lt 2000 ] || e2e_fail "a reminder bubble showed during the call ($count bubble pixels, $shot)"

# The stream closes: the call ends and the held reminder shows.
kill -TERM "$record"
e2e_wait 5 bash -c '! pactl list short source-outputs | grep -q .' || e2e_fail "the stream did not close"
e2e_wait_colour call-ended "${bubble_area[@]}" "$PAPER" 8000 ||
  e2e_fail "no reminder bubble after the call ended ($E2E_COUNT bubble pixels, $E2E_SHOT)"
e2e_alive || e2e_fail "the program ended"
echo "call quiet scenario passed"
