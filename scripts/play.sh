#!/usr/bin/env bash
# Sets up and plays: installs what is missing, builds, and starts the game.
# With no display it plays headless (pass --frames N to choose how long; --report FILE for a summary).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: playing headless (one minute unless --frames N is given; add --input FILE to steer). Summary: ${TMPDIR:-/tmp}/twinrun-report.json"
  exec build/dev/twinrun --headless --report "${TMPDIR:-/tmp}/twinrun-report.json" "${args[@]}"
fi
exec build/dev/twinrun "${args[@]}"
