#!/usr/bin/env bash
# Ends the Wine run prepared by wine-setup.sh: its wineserver (and every Wine process of the
# prefix) and its Xvfb. Usage: wine-cleanup.sh STATE_DIR
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
state="$1"
# shellcheck source=wine-env.sh
source "$here/wine-env.sh" "$state"
if [ -d "$WINEPREFIX" ]; then
  wineserver -k >/dev/null 2>&1 </dev/null
fi
if [ -s "$wine_state/xvfb.pid" ]; then
  pid="$(cat "$wine_state/xvfb.pid")"
  # Only the Xvfb this run started, not whatever reuses its number later.
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "Xvfb" ] && kill "$pid" 2>/dev/null; then
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  fi
  rm -f "$wine_state/xvfb.pid"
fi
exit 0
