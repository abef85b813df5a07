#!/usr/bin/env bash
# Plays the offline battle royale once per seed, in parallel over the given cores, and checks
# that each run ends with a winner and that one seed played twice gives the same match summary.
#   bench/match/seeds.sh [--first A] [--last B] [--cores 2,3,4] [--bots N] [--seconds S]
#                        [--level L] [--again SEED] [--out DIR]
#   --first, --last  the seeds (default 1 to 20)
#   --cores          cores to run on, one run per core at a time (default 2,3)
#   --bots           bots in each match (default 49)
#   --seconds        game time of a run at the most (default 1500)
#   --again          the seed played a second time for the comparison (default the first)
#   --out            where each run's JSON summary and log are kept (default seeds_out)
# Prints a table (seed, winner, match duration, game time, wall time) and exits 1 when a run
# ends without a winner or the repeated seed's summary differs.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kelto="${KELTO_BIN:-$root/build/apps/kelto/kelto}"
first=1 last=20 cores="2,3" bots=49 seconds=1500 level="battleroyale" again="" out="seeds_out"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --first) first="$2"; shift 2 ;;
    --last) last="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --bots) bots="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --level) level="$2"; shift 2 ;;
    --again) again="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "seeds.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x "$kelto" ]] || { echo "seeds.sh: build kelto first ($kelto)" >&2; exit 1; }
again="${again:-$first}"
mkdir -p "$out"
IFS=',' read -r -a core_list <<<"$cores"

# One run: a fresh profile, so no saved progress changes the match. `name` tells the repeat
# apart from the first run of its seed.
play() {
  local seed="$1" name="$2" core="$3" home
  home="$(mktemp -d)"
  KELTO_HOME="$home" KELTO_LOG_LEVEL=warning taskset -c "$core" "$kelto" match --headless --fast \
    --level "$level" --bots "$bots" --seconds "$seconds" --seed "$seed" --json \
    >"$out/$name.json" 2>"$out/$name.log" || echo "exit $?" >>"$out/$name.log"
  rm -rf "$home"
}

# The runs: every seed, then the repeat, dealt out to the cores in turn.
runs=()
for seed in $(seq "$first" "$last"); do runs+=("$seed:seed_$seed"); done
runs+=("$again:seed_${again}_again")
worker() {
  local index="$1" core="${core_list[$1]}" i
  for ((i = index; i < ${#runs[@]}; i += ${#core_list[@]})); do
    play "${runs[$i]%%:*}" "${runs[$i]#*:}" "$core"
  done
}
pids=()
for index in "${!core_list[@]}"; do
  worker "$index" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

text() { sed -n "s/.*\"$1\": \"\([^\"]*\)\".*/\1/p" "$2"; }
# A number of the run (before the frame costs, whose names could repeat a key) or the match.
number() { sed 's/, "frame_cost_us": {[^}]*}//' "$2" | sed -n "s/.*\"$1\": \([0-9.]*\).*/\1/p"; }
# What the seed decides: the match from the winner on, and the frames and game time it took.
match_part() { sed -n 's/.*\("frames": [0-9]*, "simulated_seconds": [0-9.]*\).*\("winner".*\)/\1 \2/p' "$1"; }

failed=0
printf '%-5s %-24s %-10s %-10s %-9s\n' seed winner "match (s)" "game (s)" "wall (s)"
for seed in $(seq "$first" "$last"); do
  file="$out/seed_$seed.json"
  winner="$(text winner "$file")"
  ended="$(sed -n 's/.*"match_ended": \(true\|false\).*/\1/p' "$file")"
  printf '%-5s %-24s %-10s %-10s %-9s\n' "$seed" "${winner:-NONE}" \
    "$(number duration_seconds "$file")" "$(number simulated_seconds "$file")" \
    "$(number wall_seconds "$file")"
  if [[ -z "$winner" || "$ended" != true ]]; then
    echo "  seed $seed: no winner (ended: ${ended:-?}); see $out/seed_$seed.log" >&2
    failed=1
  fi
done
a="$(match_part "$out/seed_$again.json")" b="$(match_part "$out/seed_${again}_again.json")"
if [[ -n "$a" && "$a" == "$b" ]]; then
  echo "seed $again played twice: the same summary"
else
  echo "seed $again played twice: the summaries differ" >&2
  diff <(echo "$a" | tr ',' '\n') <(echo "$b" | tr ',' '\n') >&2 || true
  failed=1
fi
exit "$failed"
