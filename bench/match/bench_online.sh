#!/usr/bin/env bash
# The online match's traffic: kelto-server on loopback and a few `kelto match --headless
# --server` processes that matchmake into one room with bots, 50 characters in all, played in
# real time; each client's bytes a second up and down (its payload, from its JSON summary) and
# the server's (its /metrics counters over the run).
#   bench/match/bench_online.sh [--clients C] [--characters N] [--seconds S] [--port P] [--level L]
#   --clients     headless players (default 4); the rest of the characters are bots
#   --characters  players and bots together (default 50)
#   --seconds     game time each client plays (default 60, in real time)
#   --port        the server's port (default 25055; its HTTP port is the next one)
#   --level       the level the players ask for (default: the game's default choice)
#   --cores       cores the server and the clients run on (default 2-7)
#   --fresh-navigation  each client bakes the level's navigation mesh itself, as a new install
#                 does (by default one offline bake is copied into every profile first: a bake
#                 pauses a connected client for seconds, which a loaded machine stretches past
#                 the link's time-out)
# Logs and summaries are kept in bench_online_* files in the current directory; the received
# bytes per message kind of the clients other than the master (per second, largest first) go
# to bench_online_kinds.txt, the top ten also to stdout.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kelto="${KELTO_BIN:-$root/build/apps/kelto/kelto}"
server="${KELTO_SERVER_BIN:-$root/build/server/kelto-server}"
clients=4 characters=50 seconds=60 port=25055 cores=2-7 fresh_navigation=no
level=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --clients) clients="$2"; shift 2 ;;
    --characters) characters="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --level) level=(--level "$2"); shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --fresh-navigation) fresh_navigation=yes; shift ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench_online.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
http=$((port + 1))
bots=$((characters - clients))
work="$(mktemp -d)"
if [[ $fresh_navigation == no ]]; then
  mkdir -p "$work/bake"
  KELTO_HOME="$work/bake" KELTO_LOG_LEVEL=warning taskset -c "$cores" "$kelto" match --headless \
    --fast "${level[@]}" --bots 0 --seconds 0.2 >bench_online_bake.log 2>&1
fi
taskset -c "$cores" "$server" --port "$port" --bind 127.0.0.1 --http "$http" >bench_online_server.log 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$http/health" >/dev/null && break; sleep 0.1; done
metric() { curl -sf "http://127.0.0.1:$http/metrics" | sed -n "s/.*\"$1\": *\([0-9]*\).*/\1/p"; }
in0="$(metric bytesIn)" out0="$(metric bytesOut)" start="$(date +%s.%N)"

pids=()
for i in $(seq 1 "$clients"); do
  mkdir -p "$work/p$i"
  if [[ $fresh_navigation == no && -d "$work/bake/navmesh" ]]; then
    cp -r "$work/bake/navmesh" "$work/p$i/"
  fi
  # Info is the least that keeps the received bytes by kind, logged on disconnect.
  KELTO_HOME="$work/p$i" KELTO_LOG_LEVEL="${KELTO_LOG_LEVEL:-info}" taskset -c "$cores" \
    "$kelto" match --headless \
    --server "127.0.0.1:$port" --name "Bench$i" --bots "$bots" --seconds "$seconds" "${level[@]}" --json \
    >"bench_online_$i.json" 2>"bench_online_$i.log" &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  status=0
  wait "${pids[$i]}" || status=$?
  [[ $status -eq 0 ]] || echo "client $((i + 1)) exited with status $status" >&2
done
elapsed="$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { print e - s }')"
in1="$(metric bytesIn)" out1="$(metric bytesOut)"

field() { sed 's/, "frame_cost_us".*//' "$2" | sed -n "s/.*\"$1\": \([0-9.]*\).*/\1/p"; }
for i in $(seq 1 "$clients"); do
  printf 'client %s: up %s B/s, down %s B/s, %s characters seen, %s players\n' "$i" \
    "$(field bytes_up_per_s "bench_online_$i.json")" \
    "$(field bytes_down_per_s "bench_online_$i.json")" \
    "$(field characters "bench_online_$i.json")" "$(field peak_players "bench_online_$i.json")"
done
awk -v i="$((in1 - in0))" -v o="$((out1 - out0))" -v t="$elapsed" 'BEGIN {
  printf "server: in %.0f B/s, out %.0f B/s over %.1f s\n", i / t, o / t, t }'
# The received bytes by message kind per second, averaged over the clients other than the
# master (the one that sent the most): what a player's downstream is made of.
python3 - bench_online_*.json <<'PY' >bench_online_kinds.txt
import json, re, sys
runs = []
for path in sys.argv[1:]:
    try:
        summary = json.load(open(path))
        log = open(path[:-len(".json")] + ".log").read()
    except (ValueError, OSError):
        continue
    lines = re.findall(r"\[Net\] Received by kind: (.*)\.", log)
    if lines:
        runs.append((summary.get("bytes_sent", 0), summary.get("wall_seconds", 0), lines[-1]))
runs.sort()
players = runs[:-1] if len(runs) > 1 else runs
totals = {}
for _, seconds, line in players:
    for kind, size, count in re.findall(r"([^:,]+): (\d+) B in (\d+)", line):
        entry = totals.setdefault(kind.strip(), [0.0, 0.0])
        entry[0] += int(size) / seconds / len(players)
        entry[1] += int(count) / seconds / len(players)
for kind, (size, count) in sorted(totals.items(), key=lambda kv: -kv[1][0]):
    print(f"{kind}: {size:.0f} B/s, {count:.1f} a second")
PY
echo "received per second by a client other than the master, by kind (largest first; all in"
echo "bench_online_kinds.txt):"
head -n 10 bench_online_kinds.txt | sed 's/^/  /'
