#!/usr/bin/env bash
# Runs every benchmark program built from bench/ and prints its figures.
# Benchmarks that show windows run under the display (a private Xvfb when there is none).
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
status=0

# Windows are measured as on a desktop: with the accessibility bridge talking to a running
# accessibility bus (its own session bus and runtime folder, so parallel runs never meet).
desktop() {
  if ! command -v dbus-run-session >/dev/null || [ ! -x /usr/libexec/at-spi-bus-launcher ]; then
    echo "(no session bus or accessibility bus on this machine: measured without them)"
    "$@"
    return
  fi
  local runtime
  runtime=$(mktemp -d "${TMPDIR:-/tmp}/trelliq-bench.XXXXXX")
  local rc=0
  env -u NO_AT_BRIDGE XDG_RUNTIME_DIR="$runtime" dbus-run-session -- "$@" || rc=$?
  rm -rf "$runtime"
  return $rc
}

for src in "$here"/../bench/*.cpp; do
  [ -e "$src" ] || continue
  name=$(basename "$src" .cpp)
  bin="$build/$name"
  [ -x "$bin" ] || { echo "== $name: not built"; status=1; continue; }
  echo "== $name"
  desktop "$here/with-display.sh" "$bin" || status=1
done
for script in "$here"/../bench/*.sh; do
  [ -e "$script" ] || continue
  echo "== $(basename "$script")"
  BUILD="$build" bash "$script" || status=1
done
exit $status
