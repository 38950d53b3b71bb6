#!/usr/bin/env bash
# The Debian package's program started from where the package puts it: the package is unpacked
# into a throwaway root (dpkg -x) and its /usr/bin/tovika runs under Xvfb, openbox and a
# compositor with fresh per-user folders:
#  - the pet appears (its window is mapped and the otter is drawn in it);
#  - the log file says that it started, with the project's version;
#  - `--version` prints that version.
# Usage: deb_run.sh PACKAGE VERSION ARTIFACTS
set -euo pipefail
deb="$(readlink -f "${1:?package}")" version="${2:?version}"
export E2E_ARTIFACTS="${3:?artifacts folder}"
[ -f "$deb" ] || { echo "FAIL: no package at $1 (make package-deb)" >&2; exit 1; }
# lib.sh runs this script again inside a private session bus: the root is made there.
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../../e2e/lib.sh"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
program="$root/usr/bin/tovika"
e2e_init "$program"
trap 'e2e_cleanup; rm -rf "$root"' EXIT

[ "$("$program" --version)" = "tovika $version" ] || e2e_fail "--version printed '$("$program" --version)'"

e2e_start
pet="$(e2e_wait_window Tovika 60)" || e2e_fail "the packaged program's pet window was not mapped"
read -r px py w h < <(e2e_geometry "$pet")
OTTER="169,129,92"
e2e_wait_colour deb-pet "$px" "$py" "$w" "$h" "$OTTER" 3000 ||
  e2e_fail "no otter in the packaged program's pet window ($E2E_COUNT fur pixels, $E2E_SHOT)"

log="$XDG_DATA_HOME/com.orvane.app/logs/Tovika.log"
e2e_wait 10 grep -q "started: tovika $version\$" "$log" || e2e_fail "the log does not say that tovika $version started"
grep -q "started: tovika $version\$" "$E2E_WORK/tovika.out" || e2e_fail "the standard output does not say that it started"
e2e_stop
echo "packaged program: pet shown ($E2E_COUNT fur pixels), started record in $log"
