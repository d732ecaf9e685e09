#!/usr/bin/env bash
# Starts a virtual board and the loader on it (filled in with the main window).
set -euo pipefail
echo "make run: the loader's main window is not built yet"
