#!/usr/bin/env bash
# Renders the connection diagram for screens that scale by two: assets/DS24B33.svg to
# assets/DS24B33@2x.png (librsvg2-bin). Run it after changing the drawing; the picture is kept in git.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2; exit 1; }
rsvg-convert --width 290 --height 134 --background-color white assets/DS24B33.svg -o assets/DS24B33@2x.png
echo "assets/DS24B33@2x.png"
