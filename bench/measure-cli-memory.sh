#!/usr/bin/env bash
# Peak memory of `imv-pxe-cli scopes --json` against a private Kea holding 4,096
# scopes, measured with /usr/bin/time -v. Usage: bench/measure-cli-memory.sh [build dir]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cli="$(cd "$build" && pwd)/src/cli/imv-pxe-cli"
work="$(mktemp -d)"
chmod 700 "$work"
trap 'kill $(cat "$work"/*.pid 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT

port=8000
while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
password="$(head -c 12 /dev/urandom | base64 | tr -d '/+=')"
subnets=$(for i in $(seq 0 4095); do
  printf '{"id": %d, "subnet": "10.%d.%d.0/24"}' $((i + 1)) $((i / 256)) $((i % 256))
  if [ "$i" -lt 4095 ]; then printf ','; fi
done)
cat >"$work/kea-dhcp4.conf" <<CONF
{ "Dhcp4": { "interfaces-config": { "interfaces": [] },
  "control-socket": { "socket-type": "unix", "socket-name": "$work/kea4.sock" },
  "lease-database": { "type": "memfile", "persist": false },
  "subnet4": [ $subnets ] } }
CONF
cat >"$work/kea-ctrl-agent.conf" <<CONF
{ "Control-agent": { "http-host": "127.0.0.1", "http-port": $port,
  "authentication": { "type": "basic", "realm": "bench", "clients": [ { "user": "bench", "password": "$password" } ] },
  "control-sockets": { "dhcp4": { "socket-type": "unix", "socket-name": "$work/kea4.sock" } } } }
CONF
export KEA_PIDFILE_DIR="$work" KEA_LOCKFILE_DIR=none
kea-dhcp4 -c "$work/kea-dhcp4.conf" >"$work/dhcp4.out" 2>&1 & echo $! >"$work/dhcp4.pid"
kea-ctrl-agent -c "$work/kea-ctrl-agent.conf" >"$work/agent.out" 2>&1 & echo $! >"$work/agent.pid"
for _ in $(seq 100); do
  [ -S "$work/kea4.sock" ] && (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.2
done
cd "$work"
printf '%s\n' "$password" | /usr/bin/time -v "$cli" scopes --server 127.0.0.1 --port "$port" --user bench \
  --password-stdin --json >"$work/scopes.json" 2>"$work/time.txt" || { cat "$work/time.txt"; exit 1; }
echo "scopes listed: $(grep -c '"scopeAddress"' "$work/scopes.json")"
grep -E "Maximum resident set size|Elapsed \(wall clock\)" "$work/time.txt"
