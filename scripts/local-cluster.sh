#!/bin/bash
# Several game servers on this machine that share their rooms through one redis-server, as
# nodes behind a load balancer would: a player may join, rejoin and play any room on any node.
# Each node is scripts/local-server.sh (the same throw-away certificate); Redis keeps nothing on
# disk. Ctrl+C stops them all; so does any one of them exiting.
#
#   scripts/local-cluster.sh [PRESET] [NODES] [FIRST_PORT] [more dravel-server options]
#                                                             (defaults: dev 3 8443)
#
# Node i listens on FIRST_PORT + i as "node-i"; Redis on FIRST_PORT - 1000. Kill one node
# (kill -9) to watch its games move: its players reconnect to another node and rejoin.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-dev}
nodes=${2:-3}
first=${3:-8443}
shift $(( $# > 3 ? 3 : $# ))
redis_port=$((first - 1000))
command -v redis-server >/dev/null || { echo "local-cluster: redis-server is missing (Debian: redis-server)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
stop() {
  trap - EXIT INT TERM
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT INT TERM

redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no --dir "$work" \
  >"$work/redis.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  grep -q "Ready to accept connections" "$work/redis.log" && break
  sleep 0.1
done
grep -q "Ready to accept connections" "$work/redis.log" || { cat "$work/redis.log" >&2; exit 1; }
echo "local-cluster: Redis on 127.0.0.1:$redis_port"

pki="$root/build/$preset/local-server"
for ((i = 0; i < nodes; i++)); do
  "$root/scripts/local-server.sh" "$preset" $((first + i)) --redis "redis://127.0.0.1:$redis_port" \
    --node-id "node-$i" "$@" &
  pids+=($!)
  # The first node makes the certificate the others use.
  if [ "$i" -eq 0 ]; then
    for _ in $(seq 100); do [ -s "$pki/server.pem" ] && break; sleep 0.1; done
  fi
done
echo "local-cluster: $nodes node(s) on wss://localhost:$first/ and the next ports; Ctrl+C stops them all"
wait -n
