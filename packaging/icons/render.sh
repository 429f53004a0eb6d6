#!/usr/bin/env bash
# Renders quillory.svg into the PNG sizes that are committed beside it (hicolor/SIZExSIZE/apps).
# Run after changing the drawing; needs rsvg-convert (Debian: librsvg2-bin). The build itself
# only copies the committed PNGs, so it needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" quillory.svg -o "hicolor/${size}x${size}/apps/quillory.png"
done
