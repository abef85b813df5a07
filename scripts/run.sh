#!/usr/bin/env bash
# Sets everything up and runs the game: the window where a display exists, otherwise a headless
# run on the simulated clock, with its progress and summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec build/apps/kelto/kelto play "$@"
fi
echo "run: no display here, so no window: running headless instead." >&2
echo "run: the battle royale against bots has not landed yet; this plays the first level" \
  "offline for 30 simulated seconds and prints its summary." >&2
exec build/apps/kelto/kelto match --headless --offline --fast --seconds 30 "$@"
