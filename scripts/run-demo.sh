#!/usr/bin/env bash
# Installs and builds the tool, starts a demo Kea DHCP server on 127.0.0.1 only and
# writes PXE boot configurations into some of its scopes. With a display it then
# opens the window (log in with the printed credentials); without one it runs the
# tool's two jobs on the command line: the scope list of that server and the
# diagnosis of this machine.
#   bash scripts/run-demo.sh         set up and run the demo
#   bash scripts/run-demo.sh stop    stop the demo server and remove its files
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
demo=/tmp/imv-pxe-demo

stop_demo() {
  for name in kea-ctrl-agent kea-dhcp4; do
    if [ -f "$demo/$name.pid" ]; then
      kill "$(cat "$demo/$name.pid")" 2>/dev/null || true
    fi
  done
  sleep 0.5
  rm -rf "$demo"
}

if [ "${1:-}" = "stop" ]; then
  stop_demo
  echo "Demo DHCP server stopped."
  exit 0
fi

bash "$root/scripts/install-deps.sh" --demo
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target imv-pxe-cli imv-pxe-tool
cli="$root/build/src/cli/imv-pxe-cli"
# The window opens its pictures from Images/ of the current directory: the launcher
# starts it in the build folder, where Images/ is.
window="$root/build/imv-pxe-tool.sh"

stop_demo
mkdir -p "$demo"
chmod 700 "$demo"
user=demo-admin
password="$(head -c 12 /dev/urandom | base64 | tr -d '/+=')"
port=8000
while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done

cat >"$demo/kea-dhcp4.conf" <<CONF
{ "Dhcp4": {
    "interfaces-config": { "interfaces": [] },
    "control-socket": { "socket-type": "unix", "socket-name": "$demo/kea4.sock" },
    "lease-database": { "type": "memfile", "persist": false },
    "valid-lifetime": 3600,
    "subnet4": [
      { "id": 1, "subnet": "192.168.10.0/24", "pools": [ { "pool": "192.168.10.100 - 192.168.10.200" } ] },
      { "id": 2, "subnet": "192.168.20.0/24", "pools": [ { "pool": "192.168.20.100 - 192.168.20.200" } ] },
      { "id": 3, "subnet": "10.30.0.0/16", "pools": [ { "pool": "10.30.1.1 - 10.30.1.250" } ] }
    ],
    "shared-networks": [
      { "name": "branch-office",
        "subnet4": [ { "id": 4, "subnet": "172.16.40.0/24", "pools": [ { "pool": "172.16.40.10 - 172.16.40.90" } ] } ] }
    ],
    "loggers": [ { "name": "kea-dhcp4", "output_options": [ { "output": "$demo/kea-dhcp4.log" } ], "severity": "INFO" } ]
} }
CONF
cat >"$demo/kea-ctrl-agent.conf" <<CONF
{ "Control-agent": {
    "http-host": "127.0.0.1",
    "http-port": $port,
    "authentication": { "type": "basic", "realm": "imv-pxe-demo",
                        "clients": [ { "user": "$user", "password": "$password" } ] },
    "control-sockets": { "dhcp4": { "socket-type": "unix", "socket-name": "$demo/kea4.sock" } },
    "loggers": [ { "name": "kea-ctrl-agent", "output_options": [ { "output": "$demo/kea-ctrl-agent.log" } ], "severity": "INFO" } ]
} }
CONF
chmod 600 "$demo"/*.conf

export KEA_PIDFILE_DIR="$demo" KEA_LOCKFILE_DIR=none
nohup kea-dhcp4 -c "$demo/kea-dhcp4.conf" >"$demo/kea-dhcp4.out" 2>&1 &
echo $! >"$demo/kea-dhcp4.pid"
nohup kea-ctrl-agent -c "$demo/kea-ctrl-agent.conf" >"$demo/kea-ctrl-agent.out" 2>&1 &
echo $! >"$demo/kea-ctrl-agent.pid"
for _ in $(seq 50); do
  [ -S "$demo/kea4.sock" ] && (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.2
done

cat <<EOT

Demo DHCP server (Kea) on 127.0.0.1, Control Agent port $port
  user:     $user
  password: $password

EOT

# The tool writes its log under Logs/IMV_PXE_Tool of the current directory when
# the product is not installed.
cd "$demo"
run() { echo "\$ imv-pxe-cli $*"; }

echo "== Writing all three boot modes into scope 192.168.10.0 and Legacy into 192.168.20.0"
run update --server 127.0.0.1 --port "$port" --user "$user" --password-stdin --scope 192.168.10.0 --pxe-server 192.168.10.5 --mode legacy --mode uefi-x86 --mode uefi-x64 --yes
printf '%s\n' "$password" | "$cli" update --server 127.0.0.1 --port "$port" --user "$user" --password-stdin \
  --scope 192.168.10.0 --pxe-server 192.168.10.5 --mode legacy --mode uefi-x86 --mode uefi-x64 --yes || true
echo
run update --server 127.0.0.1 --port "$port" --user "$user" --password-stdin --scope 192.168.20.0 --pxe-server 192.168.20.5 --mode legacy --yes
printf '%s\n' "$password" | "$cli" update --server 127.0.0.1 --port "$port" --user "$user" --password-stdin \
  --scope 192.168.20.0 --pxe-server 192.168.20.5 --mode legacy --yes || true

# The window reads the agent's port from the [kea] section of the settings file
# (8000 when there is none); it takes no options of its own.
settings=/etc/opt/quillon/imv-pxe-tool.conf
window_reaches_demo=no
if [ "$port" = 8000 ] && ! grep -qs '^[[:space:]]*port[[:space:]]*=' "$settings"; then
  window_reaches_demo=yes
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "$window_reaches_demo" = yes ]; then
  cat <<EOT
== Opening the window. Log in with
  DHCP Servers: 127.0.0.1
  User Name:    $user
  Password:     $password
EOT
  "$window" || true
  echo "The demo DHCP server keeps running; stop it with: bash $root/scripts/run-demo.sh stop"
  exit 0
fi

echo
echo "== Every scope of the DHCP server"
run scopes --server 127.0.0.1 --port "$port" --user "$user" --password-stdin
printf '%s\n' "$password" | "$cli" scopes --server 127.0.0.1 --port "$port" --user "$user" --password-stdin || true

echo
echo "== Diagnosis of this machine"
run troubleshoot
"$cli" troubleshoot || true

echo
echo "Log files: $demo/Logs/IMV_PXE_Tool/"
if [ "$window_reaches_demo" = yes ]; then
  echo "No display here, so the window was not opened. On a desktop (or under Xvfb) open it with:"
  echo "  $window"
else
  echo "The window reaches the agent on the port of $settings ([kea] port = ...), 8000 without one;"
  echo "the demo agent listens on port $port. Set that port there, then open the window with:"
  echo "  $window"
fi
echo "and log in to 127.0.0.1 as $user with the password above."
echo "The demo DHCP server keeps running; stop it with: bash $root/scripts/run-demo.sh stop"
