#!/usr/bin/env bash
# An online battle royale whose master is killed mid-match: kelto-server on loopback and three
# `kelto match --headless --server` players (Ann, Bob, Cid) that matchmake into one room with
# bots; once Bob reports the match playing, Ann's process (the master: she joins first) is
# killed with SIGKILL, and the other two play on under a new master to the match's end. Prints,
# per run, the winner, the alive count and the hand-overs each survivor reports, and exits 1
# when a run ends without a winner or its survivors disagree. Not part of the test suite.
#   bench/match/master_kill.sh [--runs N] [--bots B] [--zone-time F] [--cores LIST] [--port P]
#   --runs       matches played one after another (default 2)
#   --bots       bots in each match (default 3)
#   --zone-time  the zone's stage times scaled by F (default 0.25)
#   --cores      cores the server and the players run on (default 2-7)
#   --port       the server's port (default 32055)
# Logs are kept in master_kill_out/RUN/ in the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kelto="${KELTO_BIN:-$root/build/apps/kelto/kelto}"
server="${KELTO_SERVER_BIN:-$root/build/server/kelto-server}"
runs=2 bots=3 zone_time=0.25 cores=2-7 port=32055
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --bots) bots="$2"; shift 2 ;;
    --zone-time) zone_time="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "master_kill.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x "$kelto" && -x "$server" ]] || { echo "master_kill.sh: build kelto and kelto-server" >&2; exit 1; }

field() { grep -o "\"$1\": \(\"[^\"]*\"\|[0-9]*\)" "$2" | tail -n 1 | sed 's/^[^:]*: //'; }

failed=0
for run in $(seq 1 "$runs"); do
  out="master_kill_out/$run"
  rm -rf "$out"
  mkdir -p "$out"
  taskset -c "$cores" "$server" --port "$port" --bind 127.0.0.1 --http 0 >"$out/server.log" 2>&1 &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true' EXIT
  sleep 1
  declare -A pid=()
  for name in Ann Bob Cid; do
    mkdir -p "$out/$name"
    KELTO_HOME="$out/$name" taskset -c "$cores" "$kelto" match --headless \
      --server "127.0.0.1:$port" --name "$name" --seconds 900 --level battleroyale \
      --bots "$bots" --zone-time "$zone_time" --json >"$out/$name.log" 2>&1 &
    pid[$name]=$!
    # Ann first, so the room is hers and she is its master.
    [[ $name == Ann ]] && sleep 3
  done
  for _ in $(seq 200); do grep -q " s: playing, " "$out/Bob.log" && break; sleep 1; done
  sleep 5
  kill -9 "${pid[Ann]}" 2>/dev/null || true
  wait "${pid[Bob]}" "${pid[Cid]}" || true
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  winners=()
  for name in Bob Cid; do
    winner="$(field winner "$out/$name.log")"
    winners+=("$winner")
    echo "run $run, $name: winner $winner, alive $(field alive "$out/$name.log"), " \
      "$(grep -c 'the master is now' "$out/$name.log") hand-overs"
  done
  if [[ -z "${winners[0]}" || "${winners[0]}" == '""' || "${winners[0]}" != "${winners[1]}" ]]; then
    echo "run $run: no winner, or the survivors disagree (logs in $out)"
    failed=1
  fi
  port=$((port + 1))
done
exit "$failed"
