#!/usr/bin/env bash
# Renders the editable SVG sources to the PNGs the build uses (both are committed, so a build
# needs no SVG renderer). Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rsvg-convert -w 256 -h 256 -f png -o "$here/../public/tray.png" "$here/tray.svg"
rsvg-convert -w 32 -h 32 -f png -o "$here/window-icon.png" "$here/window-icon.svg"
