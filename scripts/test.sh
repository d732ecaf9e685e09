#!/usr/bin/env bash
# make test: every test through ctest, with output short enough to read. Passing tests show no
# line of their own (a count every quarter instead), failing ones print their output, and ctest's
# closing lines stay last. ctest's whole output is kept in BUILD/ctest.log.
# Usage: scripts/test.sh BUILD_DIR [ctest options...]
set -euo pipefail
build=${1:-build}
shift || true
log="$build/ctest.log"
echo "make test: ctest's full output goes to $log"
ctest --test-dir "$build" --output-on-failure "$@" 2>&1 | tee "$log" | awk '
  # "  12/297 Test  #12: Suite.Name ......   Passed    0.02 sec"
  / Test +#[0-9]+: .* +Passed +[0-9.]+ sec$/ {
    split($1, n, "/")
    done = n[1] + 0; total = n[2] + 0
    if (total > 0 && int(4 * done / total) > int(4 * last / total) && done < total) {
      printf "  %d/%d tests done\n", done, total
      fflush()
    }
    last = done
    next
  }
  /^ +Start +[0-9]+: / { next }
  { print; fflush() }
'
