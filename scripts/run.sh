#!/usr/bin/env bash
# Sets everything up and runs the game: the window where a display exists, starting the level
# below at once; otherwise an offline headless match on that level against bots, on the
# simulated clock, with its progress and summary. Options after run.sh go to the command it
# runs, after its own defaults, so they win (`scripts/run.sh --seconds 5 --seed 7`).
set -euo pipefail
cd "$(dirname "$0")/.."

# The level the run command plays: the battle royale, from the count-down to its winner.
level="battleroyale"

scripts/setup.sh
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec build/apps/kelto/kelto play --level "$level" "$@"
fi
echo "run: no display here, so no window: running an offline match on $level headless instead." >&2
exec build/apps/kelto/kelto match --headless --fast --level "$level" --bots 49 "$@"
