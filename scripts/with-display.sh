#!/usr/bin/env bash
# Runs a command with a display: the user's own, or a private Xvfb when there is none.
# The private server picks its own free display number (-displayfd), so runs that start at the
# same moment never share, or lose, a server.
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
command -v Xvfb >/dev/null || { echo "with-display.sh: no display and no Xvfb (package xvfb)" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/trelliq-xvfb.XXXXXX")
# -noreset: an X server resets when its last client leaves, and a test that connects during the
# reset finds no display; test processes come and go all the time.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
for _ in $(seq 200); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
[ -s "$tmp/display" ] || { echo "with-display.sh: Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
status=0
"$@" || status=$?
exit $status
