#!/usr/bin/env bash
# Runs every benchmark program built from bench/ and prints its figures.
# Benchmarks that show windows run under the display (a private Xvfb when there is none).
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
status=0
for src in "$here"/../bench/*.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" .cpp)
  bin="$build/$name"
  [ -x "$bin" ] || { echo "== $name: not built"; status=1; continue; }
  echo "== $name"
  "$here/with-display.sh" "$bin" || status=1
done
for script in "$here"/../bench/*.sh; do
  [ -e "$script" ] || continue
  echo "== $(basename "$script")"
  BUILD="$build" bash "$script" || status=1
done
exit $status
