#!/usr/bin/env bash
# Runs one Windows program under the Wine run prepared by wine-setup.sh.
# Usage: wine-run.sh STATE_DIR PROGRAM.exe [ARGS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
state="$1"
shift
# shellcheck source=wine-env.sh
source "$here/wine-env.sh" "$state"
if [ ! -d "$WINEPREFIX" ] || [ ! -s "$wine_state/display" ]; then
  echo "wine-run: no prepared Wine run in $state (run wine-setup.sh first)" >&2
  exit 1
fi
exec "$WINE" "$@"
