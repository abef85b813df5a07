#!/usr/bin/env bash
# The offline headless match's speed on one core: `kelto match --headless --fast` with 49 bots,
# pinned with taskset, as a multiple of real time, with the frame cost per subsystem, for each
# of a few seeds.
#   bench/match/bench_match.sh [--core N] [--repeat R] [--bots B] [--seconds S] [--level L]
#                              [--fps F]
#   --core     the core to pin the run to (default 3; keep off the cores others time on)
#   --repeat   runs, with seeds 1..R (default 3)
#   --seconds  game time of each run at the most (default 300; a match that ends stops sooner)
# Prints one line per run and the median multiple; each run's JSON summary and stderr are kept
# in bench_match_<seed>.json / .log in the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kelto="${KELTO_BIN:-$root/build/apps/kelto/kelto}"
core=3 repeat=3 bots=49 seconds=300 level="Island" fps=60
while [[ $# -gt 0 ]]; do
  case "$1" in
    --core) core="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --bots) bots="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --level) level="$2"; shift 2 ;;
    --fps) fps="$2"; shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench_match.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x "$kelto" ]] || { echo "bench_match.sh: build kelto first ($kelto)" >&2; exit 1; }

# One number from the one-line JSON summary; cost: one from its frame cost per subsystem.
field() { sed 's/, "frame_cost_us".*//' "$2" | sed -n "s/.*\"$1\": \([0-9.]*\).*/\1/p"; }
cost() { sed -n "s/.*\"frame_cost_us\": {[^}]*\"$1\": \([0-9.]*\).*/\1/p" "$2"; }

multiples=()
for seed in $(seq 1 "$repeat"); do
  home="$(mktemp -d)"  # a fresh profile: no saved progress changes the run
  out="bench_match_$seed.json"
  KELTO_HOME="$home" KELTO_LOG_LEVEL=warning taskset -c "$core" "$kelto" match --headless --fast \
    --level "$level" --bots "$bots" --seconds "$seconds" --fps "$fps" --seed "$seed" --json \
    >"$out" 2>"bench_match_$seed.log" || true
  rm -rf "$home"
  sim="$(field simulated_seconds "$out")" wall="$(field wall_seconds "$out")"
  [[ -n "$sim" && -n "$wall" ]] || { echo "run $seed failed: see bench_match_$seed.log" >&2; exit 1; }
  multiple="$(awk -v s="$sim" -v w="$wall" 'BEGIN { printf "%.1f", s / w }')"
  multiples+=("$multiple")
  printf 'seed %s: %s s of game time in %s s: %sx real time; frame %s us: physics %s, ' \
    "$seed" "$sim" "$wall" "$multiple" "$(field mean_frame_us "$out")" "$(cost physics "$out")"
  printf 'navigation and bots %s, characters %s, network %s, the rest %s\n' \
    "$(cost "navigation and bots" "$out")" "$(cost characters "$out")" "$(cost network "$out")" \
    "$(cost "the rest" "$out")"
done
printf '%s\n' "${multiples[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  printf "median of %d runs: %sx real time on one core\n", NR, v[int((NR + 1) / 2)] }'
