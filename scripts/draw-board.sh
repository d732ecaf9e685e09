#!/usr/bin/env bash
# Redraws src/assets/trelliq.png, the main window picture, from scripts/draw_board.cpp.
# Needs only what the build already needs (cairomm comes with gtkmm).
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The places of the LEDs and the display come from the GUI's lamps (src/gui/board_lamps.h).
g++ -std=c++20 -O1 -Wall -Wextra -Isrc -o "$tmp/draw_board" scripts/draw_board.cpp $(pkg-config --cflags --libs cairomm-1.0)
"$tmp/draw_board" "$tmp/trelliq.png"
# The window shows an RGB picture; keep the file at 8 bits per sample without alpha.
mv "$tmp/trelliq.png" src/assets/trelliq.png
echo "wrote src/assets/trelliq.png"
