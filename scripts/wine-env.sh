# Sourced by the wine-*.sh helpers: the environment of one Win32 test run whose state (Wine prefix,
# Xvfb display) lives in the folder "$1".
wine_state="$(mkdir -p "$1" && cd "$1" && pwd)"
export WINEPREFIX="$wine_state/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
if [ -s "$wine_state/display" ]; then
  export DISPLAY=":$(cat "$wine_state/display")"
fi
# Debian's 64-bit loader; /usr/bin/wine would warn about a missing 32-bit Wine on every call.
WINE="${WINE:-/usr/lib/wine/wine64}"
