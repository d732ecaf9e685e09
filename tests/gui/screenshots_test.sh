#!/usr/bin/env bash
# make screenshots still shoots every window: the program ends well and writes each PNG.
# Usage: screenshots_test.sh SCREENSHOTS_PROGRAM EXAMPLE.ram
set -uo pipefail
tmp=$(mktemp -d "${TMPDIR:-/tmp}/trelliq-shots.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/out" "$tmp/run"
chmod 700 "$tmp/run"
XDG_RUNTIME_DIR=$tmp/run "$1" "$tmp/out" "$2" >"$tmp/log" 2>&1 || { cat "$tmp/log" >&2; echo "FAIL: the program failed" >&2; exit 1; }
want="about address clock disassembler io main memory port registers save terminal version"
got=$(cd "$tmp/out" && ls *.png | sed 's/\.png$//' | LC_ALL=C sort | tr '\n' ' ')
[ "$got" = "$want " ] || { echo "FAIL: shot '$got', not '$want'" >&2; exit 1; }
for f in "$tmp"/out/*.png; do
  [ "$(head -c 8 "$f" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || { echo "FAIL: $f is no PNG" >&2; exit 1; }
done
echo "screenshots: every window shot"
