#!/usr/bin/env bash
# make run: a virtual board, and the loader on it.
# With a display the loader opens there and the board stops when you close it. Without one both
# run under a private Xvfb, a screenshot of the main window is written, and both are ended.
# Usage: scripts/run.sh [BUILD_DIR] [loader options...]
set -euo pipefail

build=${1:-build}
shift || true
sim="$build/trelliq-sim"
loader="$build/trelliq_load"
for exe in "$sim" "$loader"; do
  [ -x "$exe" ] || { echo "run.sh: $exe is missing; build first (make build)" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/trelliq-run.XXXXXX")
link="$tmp/trelliq0"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT

# Polls a condition every 50 ms for at most $1 seconds.
wait_for() {
  local seconds=$1
  shift
  local tries=$((seconds * 20))
  until "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}

# The board's standard input stays open (and silent) so it serves until we end it.
mkfifo "$tmp/sim.in"
"$sim" --link "$link" <"$tmp/sim.in" >"$tmp/sim.out" 2>&1 &
pids+=($!)
exec 7>"$tmp/sim.in"
wait_for 10 test -e "$link" || { echo "run.sh: the virtual board did not start:" >&2; cat "$tmp/sim.out" >&2; exit 1; }
echo "virtual board on $(head -n1 "$tmp/sim.out") (linked as $link)"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$loader" -p "$link" "$@"
  exit 0
fi

# No display: a private X server. -displayfd hands us a free display number.
command -v Xvfb >/dev/null || { echo "run.sh: no display and no Xvfb (package xvfb)" >&2; exit 1; }
command -v import >/dev/null || { echo "run.sh: no display and no import (package imagemagick)" >&2; exit 1; }
Xvfb -displayfd 8 -screen 0 1024x768x24 -nolisten tcp 8>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
wait_for 10 test -s "$tmp/display" || { echo "run.sh: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

# Line-buffered, so the trace shows when start-up is over while the loader still runs.
stdbuf -oL "$loader" -d -p "$link" "$@" >"$tmp/loader.out" 2>&1 &
pids+=($!)

window_id() {
  xwininfo -root -tree 2>/dev/null | awk '/"Trelliq Loader Utility/ { print $1; exit }'
}
viewable() {
  local id
  id=$(window_id)
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"
}
# Start-up is over once the autostart flag has been read (the last exchange before the loop).
started() { grep -q "read_autostart() 4:" "$tmp/loader.out"; }
# The window has settled when two captures in a row show the same pixels.
settled() {
  local now
  now=$(import -window "$(window_id)" -depth 8 rgb:- 2>/dev/null | md5sum)
  [ "$now" = "${last_capture:-}" ] && return 0
  last_capture=$now
  return 1
}

wait_for 20 viewable || { echo "run.sh: the main window did not appear:" >&2; cat "$tmp/loader.out" >&2; exit 1; }
wait_for 20 started || echo "run.sh: start-up did not finish; taking the screenshot anyway" >&2
wait_for 10 settled || true

shot="$build/screenshot.png"
import -window "$(window_id)" "$shot"
echo "screenshot of the main window: $shot"
