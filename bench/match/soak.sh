#!/usr/bin/env bash
# A soak run of the online battle royale: one kelto-server on loopback and a number of headless
# clients that matchmake into battle royale rooms with bots, each client leaving after a while
# and a fresh one joining in its place, until the time is up. Not part of the test suite.
#   bench/match/soak.sh [--clients N] [--minutes M] [--bots B] [--zone-time F] [--cores LIST]
#                       [--stay MIN-MAX] [--arrival S] [--port P] [--out DIR]
#   --clients    clients playing at once (default 200)
#   --minutes    how long the soak lasts (default 10)
#   --bots       bots in each match (default 10)
#   --zone-time  the zone's stage times scaled by F (default 1)
#   --cores      cores the clients run on (default 2-14)
#   --stay       seconds a client plays before it leaves, drawn from MIN to MAX (default 40-150)
#   --finish     seconds the clients playing when the time is up may take to play their match
#                to its end (default 900), so their tables are compared at the match's end
#   --arrival    seconds between the first clients of two slots (default 0.2): a level's load
#                takes a client seconds of processor time, and many at once on few cores stall
#                links past their time-out
#   --port       the server's port (default 26055; its HTTP port is the next one)
#   --out        logs, summaries and the memory samples (default soak_out)
#   --fresh-navigation  each client bakes the level's navigation mesh itself, as a new install
#                does (by default one bake before the soak is copied into every profile: the
#                bake pauses a client for seconds, which a loaded machine stretches past the
#                link's time-out)
# Reports the clients that crashed (ended by a signal), those that failed otherwise, the
# server's resident memory over time (soak_out/server_memory.tsv, sampled every 10 s) and, for
# every room played to its end by the last clients, whether each client's player table and
# alive count match its master's.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
kelto="${KELTO_BIN:-$root/build/apps/kelto/kelto}"
server_bin="${KELTO_SERVER_BIN:-$root/build/server/kelto-server}"
clients=200 minutes=10 bots=10 zone_time=1 cores="2-14" stay="40-150" port=26055 out="soak_out"
fresh_navigation=no finish=900 arrival=0.2
while [[ $# -gt 0 ]]; do
  case "$1" in
    --clients) clients="$2"; shift 2 ;;
    --minutes) minutes="$2"; shift 2 ;;
    --bots) bots="$2"; shift 2 ;;
    --zone-time) zone_time="$2"; shift 2 ;;
    --cores) cores="$2"; shift 2 ;;
    --stay) stay="$2"; shift 2 ;;
    --finish) finish="$2"; shift 2 ;;
    --arrival) arrival="$2"; shift 2 ;;
    --port) port="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --fresh-navigation) fresh_navigation=yes; shift ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ -x "$kelto" && -x "$server_bin" ]] || { echo "soak.sh: build kelto and kelto-server" >&2; exit 1; }
stay_min="${stay%-*}" stay_max="${stay#*-}"
rm -rf "$out"
mkdir -p "$out/runs" "$out/homes"
http=$((port + 1))
if [[ $fresh_navigation == no ]]; then
  mkdir -p "$out/bake"
  KELTO_HOME="$out/bake" KELTO_LOG_LEVEL=warning "$kelto" match --headless --fast \
    --level battleroyale --bots 0 --seconds 0.2 >"$out/bake.log" 2>&1
fi
end=$(($(date +%s) + minutes * 60))

taskset -c "$cores" "$server_bin" --port "$port" --bind 127.0.0.1 --http "$http" \
  >"$out/server.log" 2>&1 &
server_pid=$!
slot_pids=()
cleanup() {
  for pid in "${slot_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  kill "$server_pid" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do curl -sf "http://127.0.0.1:$http/health" >/dev/null && break; sleep 0.1; done

# The server's resident memory every ten seconds, while it lives.
(
  start=$(date +%s)
  while kill -0 "$server_pid" 2>/dev/null; do
    rss="$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$server_pid/status" 2>/dev/null)"
    [[ -n "$rss" ]] && printf '%s\t%s\n' "$(($(date +%s) - start))" "$rss" >>"$out/server_memory.tsv"
    sleep 10
  done
) &
sampler_pid=$!

# One slot: clients one after the other, each playing a while, leaving, and the next joining.
# A run's exit status goes into its .status file.
slot() {
  local slot="$1" run=0 left seconds name
  while left=$((end - $(date +%s))); [[ $left -gt 0 ]]; do
    run=$((run + 1))
    seconds=$((stay_min + RANDOM % (stay_max - stay_min + 1)))
    # The last client of the slot plays its match to the end (the run stops soon after it).
    [[ $seconds -ge $left ]] && seconds=$((left + finish))
    name="S${slot}R${run}"
    mkdir -p "$out/homes/$name"
    [[ $fresh_navigation == no ]] && cp -r "$out/bake/navmesh" "$out/homes/$name/"
    status=0
    KELTO_HOME="$out/homes/$name" KELTO_LOG_LEVEL=warning taskset -c "$cores" "$kelto" match \
      --headless --server "127.0.0.1:$port" --name "$name" --level battleroyale --bots "$bots" \
      --zone-time "$zone_time" --seconds "$seconds" --json \
      >"$out/runs/$name.json" 2>"$out/runs/$name.log" || status=$?
    echo "$status $seconds $left" >"$out/runs/$name.status"
    rm -rf "$out/homes/$name"
  done
}
for i in $(seq 1 "$clients"); do
  slot "$i" &
  slot_pids+=($!)
  sleep "$arrival"  # a steady stream of arrivals rather than one burst
done
for pid in "${slot_pids[@]}"; do wait "$pid" || true; done
slot_pids=()
server_alive=yes
kill -0 "$server_pid" 2>/dev/null || server_alive=no
kill "$sampler_pid" 2>/dev/null || true

python3 - "$out" "$server_alive" <<'PY'
import glob, json, os, sys
out, server_alive = sys.argv[1], sys.argv[2]
runs = crashes = failures = 0
last = {}  # slot -> (run number, summary) of its final client
for status_file in glob.glob(os.path.join(out, "runs", "*.status")):
    name = os.path.basename(status_file)[:-len(".status")]
    status = int(open(status_file).read().split()[0])
    runs += 1
    if status >= 128:
        crashes += 1
        print(f"crash: {name} ended by signal {status - 128} (see {out}/runs/{name}.log)")
    elif status != 0:
        failures += 1
        tail = open(os.path.join(out, "runs", name + ".log")).read().strip().splitlines()[-1:]
        print(f"failed: {name} exit {status}: {tail[0] if tail else ''}")
    slot, run = name[1:].split("R")
    try:
        summary = json.load(open(os.path.join(out, "runs", name + ".json")))
    except (ValueError, OSError):
        summary = None
    if summary is not None and (slot not in last or int(run) > last[slot][0]):
        last[slot] = (int(run), summary)
print(f"client runs {runs}: {crashes} crashed, {failures} failed otherwise; server alive at the "
      f"end: {server_alive}")
memory = [line.split() for line in open(os.path.join(out, "server_memory.tsv"))] \
    if os.path.exists(os.path.join(out, "server_memory.tsv")) else []
if memory:
    kib = [int(m[1]) for m in memory]
    marks = [memory[int(i * (len(memory) - 1) / 4)] for i in range(5)]
    print("server memory (KiB): " + ", ".join(f"{m[1]} at {m[0]} s" for m in marks) +
          f"; lowest {min(kib)}, highest {max(kib)}")
rooms = {}
for _, summary in last.values():
    if summary.get("room"):
        rooms.setdefault(summary["room"], []).append(summary)
agree = disagree = unmastered = 0
for room, members in sorted(rooms.items()):
    masters = [m for m in members if m.get("master")]
    if not masters:
        unmastered += len(members)
        continue
    master = masters[0]
    table = lambda m: (m.get("alive"), json.dumps(m.get("kills"), sort_keys=True))
    for m in members:
        if m is master:
            continue
        if table(m) == table(master):
            agree += 1
        else:
            disagree += 1
            print(f"room {room}: {m.get('local_player')} alive {m.get('alive')} vs the master's "
                  f"{master.get('alive')}; tables {'equal' if m.get('kills') == master.get('kills') else 'differ'}")
print(f"at the end: {len(rooms)} rooms; {agree} clients match their master's table and alive "
      f"count, {disagree} do not, {unmastered} in rooms whose master had already left")
sys.exit(1 if crashes or disagree or server_alive != "yes" else 0)
PY
