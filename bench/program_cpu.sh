#!/usr/bin/env bash
# What the real program costs while it waits and while its terminal follows a board that prints
# without a pause: trelliq_load on a virtual board, under a display and, when the machine has
# them, a session bus with the accessibility bus up; the second time also with an accessibility
# client attached that listens to every event, as a screen reader does (bench/tools/a11y_client).
# CPU time is read from the scheduler's own count of every thread of the process
# (/proc/PID/task/*/schedstat, in nanoseconds), so a share of a few hundredths of a percent is seen.
#   BUILD=build bash bench/program_cpu.sh [seconds]      (default 20 s a case)
# Cases:
#   idle       connected, terminal closed, nothing arriving       goal: at most 0.05 % of a core
#   terminal   terminal open, the board sending at 3491 bytes/s    goal: at most 1.0 % of a core
#   stamps     the same with the terminal's Timestamps on (the setting; a log needs the file
#              chooser, so the log's share is in bench/terminal_bench)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$here/build}" && pwd)
seconds=${1:-20}

if [ -z "${TRELLIQ_PROGRAM_CPU_INSIDE:-}" ]; then
  export TRELLIQ_PROGRAM_CPU_INSIDE=1
  if command -v dbus-run-session >/dev/null && [ -x /usr/libexec/at-spi-bus-launcher ]; then
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/trelliq-cpu.XXXXXX")
    trap 'rm -rf "$runtime"' EXIT
    env -u NO_AT_BRIDGE -u DISPLAY XDG_RUNTIME_DIR="$runtime" \
      dbus-run-session -- "$here/scripts/with-display.sh" bash "$0" "$@" 2> >(grep -v '^dbus-daemon\|SpiRegistry' >&2)
  else
    echo "(no session bus or accessibility bus on this machine: measured without them)"
    env -u DISPLAY "$here/scripts/with-display.sh" bash "$0" "$@"
  fi
  exit
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/trelliq-cpu-run.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cpu_ns() {  # the CPU time of every thread of process $1, in nanoseconds
  local total=0 t
  for t in /proc/"$1"/task/*/schedstat; do
    read -r ns _ <"$t" || continue
    total=$((total + ns))
  done
  echo "$total"
}

# A line of the board program's output, 64 bytes with its line end, as announce takes it.
board_lines() {
  local n=$1 i
  for ((i = 0; i < n; i++)); do
    printf 'announce count %08d: the board program prints without a pause ...\\r\\n\n' "$i"
  done
}

# One case: a board, the loader on it, and the share of a core it takes for $seconds.
measure() {
  local label=$1 terminal=$2 client=$3 stamps=${4:-no}
  local dir="$work/$label"
  mkdir -p "$dir"
  if [ "$stamps" = yes ]; then
    mkdir -p "$dir/config/trelliq"
    echo "terminal_timestamps=true" >"$dir/config/trelliq/settings.conf"
  fi
  mkfifo "$dir/console"
  "$build/trelliq-sim" --link "$dir/board" --baud 38400 --log "$dir/board.log" <"$dir/console" >"$dir/sim.out" 2>&1 &
  pids+=($!)
  exec {console}>"$dir/console"
  for _ in $(seq 100); do [ -e "$dir/board" ] && break; sleep 0.05; done
  local opts=(-p "$dir/board")
  [ "$terminal" = yes ] && opts+=(-t)
  XDG_CONFIG_HOME="$dir/config" "$build/trelliq_load" "${opts[@]}" >"$dir/load.out" 2>&1 &
  local loader=$!
  pids+=("$loader")
  # Start-up is over once the board was asked for the autostart flag (and, with the terminal, probed).
  local wanted="md fe7a 1"
  [ "$terminal" = yes ] && wanted="xy"
  for _ in $(seq 200); do grep -q "$wanted" "$dir/board.log" 2>/dev/null && break; sleep 0.05; done
  sleep 2  # the window is drawn and the accessibility bridge has said hello

  local listener=""
  if [ "$client" = yes ]; then
    "$build/a11y_client" >"$dir/client.out" 2>&1 &
    listener=$!
    pids+=("$listener")
    for _ in $(seq 100); do grep -q listening "$dir/client.out" 2>/dev/null && break; sleep 0.05; done
    sleep 1
  fi
  if [ "$terminal" = yes ]; then
    # More than the case lasts: the board paces it out at the wire's rate.
    board_lines $(((seconds + 5) * 3491 / 64)) >&"$console"
    sleep 1
  fi
  local c0 c1 t0 t1
  c0=$(cpu_ns "$loader")
  t0=$(date +%s%N)
  sleep "$seconds"
  c1=$(cpu_ns "$loader")
  t1=$(date +%s%N)
  local share
  share=$(awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.3f", 100 * c / t }')
  printf '%-10s %-8s %-18s %8s %%\n' "$label" "$terminal" "${client/yes/listening}" "$share"
  [ -n "$listener" ] && kill "$listener" 2>/dev/null
  kill "$loader" 2>/dev/null || true
  exec {console}>&-
}

echo "trelliq_load on a virtual board for ${seconds} s a case (display ${DISPLAY:-none}, accessibility bus: $([ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && echo up || echo none))"
printf '%-10s %-8s %-18s %10s\n' case terminal "a11y client" "CPU share"
measure idle no no
measure terminal yes no
measure stamps yes no yes
if [ -x "$build/a11y_client" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  measure idle-a11y no yes
  measure term-a11y yes yes
  measure stamp-a11y yes yes yes
fi
echo "goals: idle at most 0.05 %, terminal at most 1.0 % of one core"
