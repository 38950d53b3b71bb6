# Whole-program test helpers. A scenario is `e2e/<name>.sh PROGRAM`; it sources this file, calls
# e2e_init (private session bus, X server, window manager, compositor and per-user folders, all
# ended on exit), starts the program with e2e_start and looks at its windows with the helpers below.
# shellcheck shell=bash

# Everything runs inside a private session bus.
if [ -z "${E2E_IN_SESSION:-}" ]; then
  export E2E_IN_SESSION=1
  exec dbus-run-session -- bash "$0" "$@"
fi

E2E_PIDS=""
E2E_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

e2e_log() { echo "[$(date +%H:%M:%S.%N | cut -c1-12)] $*" >&2; }

e2e_fail() {
  echo "FAIL: $*" >&2
  if [ -n "${E2E_WORK:-}" ]; then
    for f in "$E2E_WORK"/*.out; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }; done
  fi
  exit 1
}

e2e_cleanup() {
  local pid
  for pid in $E2E_PIDS; do kill -TERM "$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in $E2E_PIDS; do kill -KILL "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_WORK"
  return 0
}

# e2e_bg NAME COMMAND...: runs a helper in the background, output in $E2E_WORK/NAME.out.
e2e_bg() {
  local name="$1"; shift
  "$@" >"$E2E_WORK/$name.out" 2>&1 &
  E2E_PIDS="$! $E2E_PIDS"
  E2E_LAST_PID=$!
}

# e2e_init PROGRAM [--no-compositor]
e2e_init() {
  E2E_BIN="$(readlink -f "${1:?program}")"
  [ -x "$E2E_BIN" ] || e2e_fail "no program at $1"
  E2E_WORK="$(mktemp -d)"
  E2E_ARTIFACTS="${E2E_ARTIFACTS:-$(dirname "$E2E_BIN")/e2e-artifacts}"
  mkdir -p "$E2E_ARTIFACTS"
  trap e2e_cleanup EXIT
  export HOME="$E2E_WORK/home" XDG_DATA_HOME="$E2E_WORK/data" XDG_CONFIG_HOME="$E2E_WORK/config"
  export XDG_CACHE_HOME="$E2E_WORK/cache" XDG_RUNTIME_DIR="$E2E_WORK/run"
  mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  export NO_AT_BRIDGE=1 GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 LANG=C.UTF-8
  unset WAYLAND_DISPLAY GDK_SCALE

  local fd display=""
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -nolisten tcp -screen 0 1280x800x24 >"$E2E_WORK/xvfb.out" 2>&1 &
  E2E_XVFB_PID=$!
  E2E_PIDS="$! $E2E_PIDS"
  read -r -t 15 display <&"$fd" || e2e_fail "Xvfb did not start"
  exec {fd}>&-
  export DISPLAY=":$display"
  e2e_bg openbox openbox
  if [ "${2:-}" != "--no-compositor" ]; then
    e2e_bg picom picom --backend xrender --no-fading-openclose --shadow-radius 0 --config /dev/null
    E2E_PICOM_PID=$E2E_LAST_PID
  fi
  # The window manager owns the screen when its check window exists.
  e2e_wait 10 bash -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    e2e_fail "the window manager did not start"
  if [ "${2:-}" != "--no-compositor" ]; then
    # A compositor owns the _NET_WM_CM_S0 selection once it composites; transparent windows are
    # black boxes before that.
    e2e_wait 20 python3 "$E2E_DIR/compositor_running.py" || e2e_fail "the compositor did not start"
  fi
}

# e2e_wait SECONDS COMMAND...: retries the command every 50 ms until it succeeds.
e2e_wait() {
  local limit=$(( $1 * 20 )) i; shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.05; done
  return 1
}

# e2e_start_below: a plain screen-sized window under everything (named "below") that reports
# the clicks it gets in $E2E_WORK/below.out.
e2e_start_below() {
  e2e_bg below xev -geometry 1280x800+0+0 -name below
  e2e_wait 10 bash -c '[ -n "$(xdotool search --onlyvisible --name "^below$" 2>/dev/null)" ]' || e2e_fail "no xev window"
}

# e2e_start [NAME]: starts the program; E2E_PID is its process.
e2e_start() {
  local name="${1:-tovika}"
  e2e_bg "$name" "$E2E_BIN"
  E2E_PID=$E2E_LAST_PID
}

e2e_alive() { kill -0 "${1:-$E2E_PID}" 2>/dev/null; }

# e2e_find_window TITLE [--all]: the first window with exactly this title (mapped ones only unless
# --all); empty when there is none.
e2e_find_window() {
  local title="$1" opt="--onlyvisible"
  [ "${2:-}" = "--all" ] && opt=""
  # shellcheck disable=SC2086
  xdotool search $opt --name "^${title}\$" 2>/dev/null | head -n 1 || true
}

# e2e_wait_window TITLE [SECONDS]: prints the id of the mapped window with that title.
e2e_wait_window() {
  local title="$1" limit=$(( ${2:-30} * 10 )) w i
  for ((i = 0; i < limit; i++)); do
    w="$(e2e_find_window "$title")"
    if [ -n "$w" ] && e2e_is_mapped "$w"; then echo "$w"; return 0; fi
    e2e_alive || return 1
    sleep 0.1
  done
  return 1
}

e2e_is_mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
e2e_is_unmapped() { ! e2e_is_mapped "$1"; }

# e2e_geometry ID: "X Y WIDTH HEIGHT" of the window's inside, in root coordinates.
e2e_geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}

# e2e_net_wm_state ID: the window manager's state atoms of the window.
e2e_net_wm_state() { xprop -id "$1" _NET_WM_STATE 2>/dev/null; }

# e2e_close ID: a close request as a user makes it (Alt+F4 through the window manager).
e2e_close() {
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
  xdotool key --clearmodifiers alt+F4
}

# e2e_screenshot ID|root NAME: PNG in the artifacts folder; prints its path.
e2e_screenshot() {
  local out="$E2E_ARTIFACTS/$2.png"
  import -window "$1" "$out" 2>/dev/null || e2e_fail "screenshot of $1 failed"
  echo "$out"
}

# e2e_pixel FILE X Y: "r,g,b" of one pixel of a PNG.
e2e_pixel() {
  convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info: 2>/dev/null
}

# e2e_count_colour FILE X Y W H R,G,B: pixels of exactly that colour in the region.
e2e_count_colour() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -fill black +opaque "rgb($6)" -fill white -opaque "rgb($6)" \
    -format '%[fx:int(mean*w*h+0.5)]' info:
}

# e2e_wait_colour NAME X Y W H R,G,B MIN: takes a screenshot (NAME in the artifacts) every 0.2 s,
# for up to 6 s, until the region holds at least MIN pixels of that colour. Leaves the last count
# in E2E_COUNT and the last screenshot's path in E2E_SHOT; fails when the count never got there.
e2e_wait_colour() {
  local i
  for ((i = 0; i < 30; i++)); do
    sleep 0.2
    E2E_SHOT="$(e2e_screenshot root "$1")"
    E2E_COUNT="$(e2e_count_colour "$E2E_SHOT" "$2" "$3" "$4" "$5" "$6")"
    [ "$E2E_COUNT" -ge "$7" ] && return 0
  done
  return 1
}

# e2e_move ID X Y: moves the window and waits until the window manager has placed it there.
e2e_move() {
  xdotool windowmove --sync "$1" "$2" "$3" || true
  e2e_wait 5 bash -c "xwininfo -id $1 | grep -q 'Absolute upper-left X:  $2'" || e2e_fail "could not move window $1 to $2,$3"
}
