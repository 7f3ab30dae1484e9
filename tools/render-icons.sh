#!/usr/bin/env bash
# Renders data/pomupochi.svg to the PNG icons (needs rsvg-convert from librsvg2-bin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../data"
for size in 32 48 128; do
    mkdir -p "icons/$size"
    rsvg-convert -w "$size" -h "$size" pomupochi.svg -o "icons/$size/pomupochi.png"
done
