#!/usr/bin/env bash
# Fails when the core library needs a symbol that only the GTK front end's library defines:
# the core must reach the screen through the front-end interface, never by calling into gui/.
#   check-core-symbols.sh CORE.a GUI.a
set -euo pipefail
core=$1
gui=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Global definitions (any section, weak included) and undefined references, one name a line.
defined() { nm --defined-only --extern-only "$1" | awk 'NF == 3 { print $3 }' | sort -u; }
nm --undefined-only "$core" | awk '{ print $NF }' | grep -v ':$' | sort -u >"$tmp/core_needs"
defined "$core" >"$tmp/core_has"
defined "$gui" >"$tmp/gui_has"

[ -s "$tmp/core_has" ] || { echo "no symbols defined in $core" >&2; exit 1; }
[ -s "$tmp/gui_has" ] || { echo "no symbols defined in $gui" >&2; exit 1; }

comm -23 "$tmp/core_needs" "$tmp/core_has" >"$tmp/outside"
comm -12 "$tmp/outside" "$tmp/gui_has" >"$tmp/from_gui"
if [ -s "$tmp/from_gui" ]; then
  echo "the core library uses symbols that only the GTK front end defines:" >&2
  c++filt <"$tmp/from_gui" | sed 's/^/  /' >&2
  exit 1
fi
echo "the core needs $(wc -l <"$tmp/outside") symbols from outside itself, none from the GTK front end"
