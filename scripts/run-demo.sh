#!/usr/bin/env bash
# Installs what the project needs, builds it and shows what the tool does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target imv-pxe-demo
work="$(mktemp -d)"
cd "$work"
"$root/build/src/cli/imv-pxe-demo"
echo
echo "Log file written:"
for f in "$work"/Logs/IMV_PXE_Tool/*.log /opt/*/Logs/IMV_PXE_Tool/*.log; do
  [ -f "$f" ] && { echo "== $f"; cat "$f"; }
done
true
