#!/usr/bin/env bash
# The Debian package as a user's system meets it, without installing it:
#  - its control fields: name, the project's version, architecture, maintainer, section,
#    homepage, description, and dependencies that dpkg-shlibdeps computed from the program's
#    shared libraries (GTK, WebKitGTK, ... with the versions the libraries ask for);
#  - its file list, exactly (no uninstaller: the package manager removes the program), with
#    root's ownership and the usual modes;
#  - lintian reports no error (the warnings and notes it gives are printed);
#  - the AppStream entry passes `appstreamcli validate`, the desktop entry `desktop-file-validate`;
#  - the packed program answers --version and --help with status 0 and opens no window (it runs
#    with no display at all).
# Usage: deb_contents.sh PACKAGE VERSION
set -euo pipefail
deb="${1:?package}" version="${2:?version}"
[ -f "$deb" ] || { echo "FAIL: no package at $deb (make package-deb)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- control fields
field() { dpkg-deb -f "$deb" "$1"; }
for check in "Package=tovika" "Version=$version" "Architecture=amd64" "Section=utils" "Priority=optional"; do
  name="${check%%=*}" want="${check#*=}"
  [ "$(field "$name")" = "$want" ] || fail "$name is '$(field "$name")', not '$want'"
done
for name in Maintainer Homepage Description Installed-Size; do
  [ -n "$(field "$name")" ] || fail "no $name"
done
depends="$(field Depends)"
echo "Depends: $depends"
# What the program links, found by dpkg-shlibdeps: each library's package, and for those whose
# symbols files say so the lowest version the program's symbols need (a hand-written list would
# not know them).
deps="$(tr ',' '\n' <<<"$depends" | sed 's/^ *//')"
# dep LIB [VERSIONED]: LIB is one of the dependencies (with a version when VERSIONED is given).
dep() {
  local name
  name="$(sed 's/[+.]/\\&/g' <<<"$1")"
  if [ -n "${2:-}" ]; then grep -Eqx "$name \(>= [^)]+\)" <<<"$deps"; else grep -Eqx "$name( \(.*\))?" <<<"$deps"; fi
}
for lib in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libglib2.0-0 libsoup-3.0-0 libicu72 libbrotli1; do
  dep "$lib" versioned || fail "Depends lacks $lib (>= …): $depends"
done
for lib in libjavascriptcoregtk-4.1-0 libxcb1 libxcb-screensaver0 libxcb-randr0 libpulse0 libpulse-mainloop-glib0; do
  dep "$lib" || fail "Depends lacks $lib: $depends"
done

# --- the file list and its modes
dpkg-deb -c "$deb" >"$work/list"
awk '$1 !~ /^d/ {print $6}' "$work/list" | sort >"$work/files"
sort >"$work/expected" <<'LIST'
./usr/bin/tovika
./usr/share/applications/tovika.desktop
./usr/share/doc/tovika/changelog.gz
./usr/share/doc/tovika/copyright
./usr/share/icons/hicolor/128x128/apps/tovika.png
./usr/share/icons/hicolor/16x16/apps/tovika.png
./usr/share/icons/hicolor/24x24/apps/tovika.png
./usr/share/icons/hicolor/256x256/apps/tovika.png
./usr/share/icons/hicolor/32x32/apps/tovika.png
./usr/share/icons/hicolor/48x48/apps/tovika.png
./usr/share/icons/hicolor/64x64/apps/tovika.png
./usr/share/icons/hicolor/scalable/apps/tovika.svg
./usr/share/man/man1/tovika.1.gz
./usr/share/metainfo/com.orvane.app.metainfo.xml
./usr/share/tovika/package-removal
LIST
diff -u "$work/expected" "$work/files" || fail "the package's files differ from the list above"
awk '{print $1, $2}' "$work/list" | sort -u | grep -vxE '(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) root/root' >"$work/odd" || true
[ ! -s "$work/odd" ] || fail "entries not owned by root or with unusual modes: $(cat "$work/odd")"
grep -Eq '^-rwxr-xr-x root/root .* \./usr/bin/tovika$' "$work/list" || fail "/usr/bin/tovika is not 0755"

# --- lintian: no error; whatever else it says is shown
if command -v lintian >/dev/null; then
  lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1 || { cat "$work/lintian" >&2; fail "lintian reports an error"; }
  if [ -s "$work/lintian" ]; then echo "lintian:"; cat "$work/lintian"; else echo "lintian: clean"; fi
else
  fail "lintian is not installed (scripts/bootstrap --tests installs it)"
fi

# --- the unpacked files
dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/com.orvane.app.metainfo.xml" >"$work/as" 2>&1 ||
  { cat "$work/as" >&2; fail "appstreamcli validate"; }
grep -Eiq '^[EW]:|error|warning' "$work/as" && { cat "$work/as" >&2; fail "appstreamcli validate reports issues"; }
desktop-file-validate "$work/root/usr/share/applications/tovika.desktop" >"$work/dfv" 2>&1 ||
  { cat "$work/dfv" >&2; fail "desktop-file-validate"; }
[ ! -s "$work/dfv" ] || { cat "$work/dfv" >&2; fail "desktop-file-validate has remarks"; }
grep -qx 'Exec="/usr/bin/tovika"' "$work/root/usr/share/applications/tovika.desktop" || fail "the desktop entry does not start /usr/bin/tovika"
grep -qx 'Icon=tovika' "$work/root/usr/share/applications/tovika.desktop" || fail "the desktop entry names another icon"
for size in 16 24 32 48 64 128 256; do
  got="$(file -b "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/tovika.png")"
  [[ "$got" == "PNG image data, $size x $size,"* ]] || fail "the ${size}px icon is: $got"
done
[ "$(cat "$work/root/usr/share/tovika/package-removal")" = "sudo apt remove tovika" ] || fail "package-removal note"
zcat "$work/root/usr/share/man/man1/tovika.1.gz" | grep -q "^\.TH TOVIKA 1 \"\" \"Tovika $version\"" || fail "manual page"

# --- --version and --help with no display: answered before any window could be opened
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/tovika" --version)" || fail "--version ended with $?"
[ "$out" = "tovika $version" ] || fail "--version printed '$out'"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$work/root/usr/bin/tovika" --help)" || fail "--help ended with $?"
grep -q -- '--rendering=MODE' <<<"$out" || fail "--help printed '$out'"
echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes, $(wc -l <"$work/files") files"
