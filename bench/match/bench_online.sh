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
# Logs and summaries are kept in bench_online_* files in the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kelto="${KELTO_BIN:-$root/build/apps/kelto/kelto}"
server="${KELTO_SERVER_BIN:-$root/build/server/kelto-server}"
clients=4 characters=50 seconds=60 port=25055
level=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --clients) clients="$2"; shift 2 ;;
    --characters) characters="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --level) level=(--level "$2"); shift 2 ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench_online.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
http=$((port + 1))
bots=$((characters - clients))
work="$(mktemp -d)"
"$server" --port "$port" --bind 127.0.0.1 --http "$http" >bench_online_server.log 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$http/health" >/dev/null && break; sleep 0.1; done
metric() { curl -sf "http://127.0.0.1:$http/metrics" | sed -n "s/.*\"$1\": *\([0-9]*\).*/\1/p"; }
in0="$(metric bytesIn)" out0="$(metric bytesOut)" start="$(date +%s.%N)"

pids=()
for i in $(seq 1 "$clients"); do
  mkdir -p "$work/p$i"
  KELTO_HOME="$work/p$i" KELTO_LOG_LEVEL="${KELTO_LOG_LEVEL:-warning}" "$kelto" match --headless \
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
