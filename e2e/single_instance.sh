#!/usr/bin/env bash
# One instance per user, with the real program under Xvfb:
#  - a second launch exits 0 in well under a second, without touching the log file (checked with
#    the first instance stopped, so nothing else can write it), and brings the hidden pet window
#    back once the first instance runs again;
#  - after the first instance is killed (SIGKILL) a new launch starts normally and takes the
#    hand-over of later launches itself.
# Usage: single_instance.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
e2e_init "$1" --no-compositor
bin="$E2E_BIN"

e2e_start first
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "no pet window"
log="$XDG_DATA_HOME/com.orvane.app/logs/Tovika.log"
e2e_wait 10 test -f "$log" || e2e_fail "no log file"

# Hide the pet through the close rule (Alt+F4 in the window manager hides it).
e2e_close "$pet"
e2e_wait 5 e2e_is_unmapped "$pet" || e2e_fail "the pet window did not hide"
e2e_alive || e2e_fail "closing the pet window ended the program"

# The first instance stopped: whatever happens to the log and to the list of named windows now is
# the second launch's doing (the first one may still be making its windows until it is stopped).
windows_list() { xdotool search --name '.' 2>/dev/null | sort | tr '\n' ' '; }
kill -STOP "$E2E_PID"
before="$(stat -c '%s %Y' "$log") $(sha256sum <"$log")"
windows_before="$(windows_list)"
# Three launches; the quickest tells how long a launch takes apart from the load of a shared
# machine (most of it is loading the webview's libraries before the program's first line).
times=""
best=999999
for i in 1 2 3; do
  start=$(date +%s%N)
  set +e
  "$bin" --second "an argument" >>"$E2E_WORK/second.out" 2>&1
  rc=$?
  set -e
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  times="$times ${ms}"
  [ "$ms" -lt "$best" ] && best=$ms
  [ "$rc" -eq 0 ] || { kill -CONT "$E2E_PID"; e2e_fail "second launch exited with $rc"; }
done
after="$(stat -c '%s %Y' "$log") $(sha256sum <"$log")"
windows_after="$(windows_list)"
kill -CONT "$E2E_PID"
[ "$best" -lt 1000 ] || e2e_fail "second launches took${times} ms"
[ "$before" = "$after" ] || e2e_fail "the second launch touched the log file"
[ "$windows_before" = "$windows_after" ] || e2e_fail "the second launch made a window"
[ ! -s "$E2E_WORK/second.out" ] || e2e_fail "the second launch wrote: $(cat "$E2E_WORK/second.out")"
echo "second launches: exit 0 in${times} ms"

e2e_wait 5 e2e_is_mapped "$pet" || e2e_fail "the hand-over did not bring the pet window back"
kill -0 "$E2E_PID" || e2e_fail "the first instance ended"

# A crash of the first instance leaves its lock and socket file behind; the next start is first.
kill -KILL "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
e2e_start after-crash
pet2="$(e2e_wait_window Tovika 60)" || e2e_fail "no pet window after a crash of the first instance"
start=$(date +%s%N)
"$bin" || e2e_fail "a launch beside the new first instance exited with $?"
echo "launch beside the restarted instance: exit 0 in $(( ($(date +%s%N) - start) / 1000000 )) ms"
kill -0 "$E2E_PID" || e2e_fail "the new first instance ended"
echo "single_instance: ok"
