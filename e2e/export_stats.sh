#!/usr/bin/env bash
# The statistics' export as a user does it, in the real program under Xvfb and openbox: the
# statistics section shows the history's chart, its "导出…" button opens the system's save dialog
# (GTK's file chooser), a file name typed there and confirmed gets the whole history plus today as
# CSV, and the section says where the file went. A cancelled dialog writes nothing.
# Page coordinates below are for the 720 × 560 window and the page's own layout.
# Usage: export_stats.sh PROGRAM
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib.sh"
. "$here/prefs_lib.sh"
e2e_init "$1"
data="$XDG_DATA_HOME/com.orvane.app"

cache="$(dirname "$E2E_BIN")/CMakeCache.txt"
if grep -q '^TOVIKA_BUILD_UI:BOOL=OFF' "$cache" 2>/dev/null && ! grep -q '^TOVIKA_PAGE_DIR:' "$cache"; then
  echo "export_stats: the program carries the test page, not the preferences view: skipped"
  exit 77
fi

# Today's counts and three earlier days of history.
mkdir -p "$data"
expected="$E2E_WORK/expected.csv"
/usr/bin/python3 - "$data" "$expected" <<'PY'
import datetime, json, os, sys
data, expected = sys.argv[1], sys.argv[2]
today = datetime.date.today()
monday = today - datetime.timedelta(days=today.weekday())
stats = {"date": today.isoformat(), "week_start": monday.isoformat(),
         "today": {"pomodoros": 3, "water_checkins": 5, "slacking_hits": 1}, "week_pomodoros": [0] * 7}
stats["week_pomodoros"][today.weekday()] = 3
with open(os.path.join(data, "stats.json"), "w", encoding="utf-8") as f:
    json.dump({"stats": stats}, f, indent=2, sort_keys=True)
days = [(today - datetime.timedelta(days=n), c) for n, c in ((9, (4, 2, 0)), (3, (6, 1, 2)), (1, (2, 0, 0)))]
with open(os.path.join(data, "history.jsonl"), "w", encoding="utf-8") as f:
    for d, (p, w, s) in days:
        f.write(json.dumps({"date": d.isoformat(), "pomodoros": p, "water_checkins": w, "slacking_hits": s},
                           separators=(",", ":")) + "\n")
with open(expected, "w", encoding="utf-8") as f:
    f.write("date,pomodoros,water_checkins,slacking_hits\n")
    for d, (p, w, s) in days + [(today, (3, 5, 1))]:
        f.write(f"{d.isoformat()},{p},{w},{s}\n")
PY

e2e_start
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "no pet window"
e2e_move "$pet" 900 400
pref_open "$pet"
nav 4
e2e_wait 10 e2e_settled export-probe "$fx" "$fy" "$fw" "$fh" || true
scroll_down
shot_pref export-1-section

out_dir="$E2E_WORK/exports"
mkdir -p "$out_dir"
dialog_open() { [ -n "$(e2e_find_window '导出统计')" ]; }
dialog_gone() { ! dialog_open; }
press_export() {
  at "${EXPORT_BUTTON[0]}" "${EXPORT_BUTTON[1]}"
  e2e_wait 10 dialog_open || e2e_fail "the export button opened no save dialog"
  sleep 0.5  # the dialog takes the keyboard once it is mapped
}

# --- a cancelled dialog writes nothing ----------------------------------------------------------
EXPORT_BUTTON=(640 511)
press_export
e2e_screenshot root export-2-dialog >/dev/null
xdotool key --clearmodifiers Escape
e2e_wait 10 dialog_gone || e2e_fail "Escape did not close the save dialog"
[ -z "$(ls -A "$out_dir")" ] || e2e_fail "a cancelled export wrote $(ls "$out_dir")"

# --- a chosen file gets the history and today --------------------------------------------------
target="$out_dir/统计.csv"
press_export
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 "$target"
xdotool key --clearmodifiers Return
e2e_wait 10 dialog_gone || e2e_fail "the save dialog did not close after Return"
e2e_wait 10 test -s "$target" || e2e_fail "no file at $target after the export"
cmp -s "$target" "$expected" || e2e_fail "the export differs from the history and today:
$(diff "$expected" "$target")"
shot_pref export-3-done

e2e_stop
e2e_log "export_stats: passed"
