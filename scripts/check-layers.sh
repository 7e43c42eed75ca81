#!/usr/bin/env bash
# Fails when a folder of src/ includes a header of a layer above it, or when its
# library links to a library above it. The table is the layering of the README:
# each folder may use only the folders listed for it (itself included).
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [platform]="platform"
  [foundation]="platform foundation"
  [wire]="wire"
  [dhcp]="platform foundation dhcp"
  [diagnostics]="platform foundation wire dhcp diagnostics"
  [linux]="platform foundation wire dhcp diagnostics linux"
  [frontend]="platform foundation wire dhcp diagnostics linux frontend"
  [cli]="platform foundation wire dhcp diagnostics linux frontend cli"
  [helper]="platform foundation wire dhcp diagnostics linux frontend helper"
  [controls]="platform foundation controls"
  [ui]="platform foundation wire dhcp diagnostics linux frontend controls ui"
)
# The library each folder builds.
declare -A library=(
  [platform]=imv_platform [foundation]=imv_foundation [wire]=imv_wire [dhcp]=imv_dhcp
  [diagnostics]=imv_diagnostics [linux]=imv_linux [frontend]=imv_frontend [cli]=imv_cli
  [controls]=imv_controls [ui]=imv_ui [helper]=imv_helper
)

failures=0
for dir in src/*/; do
  folder=$(basename "$dir")
  if [[ -z ${allowed[$folder]+x} ]]; then
    echo "src/$folder is not in the layer table of scripts/check-layers.sh" >&2
    failures=$((failures + 1))
    continue
  fi
  # Includes of the program's own headers: "folder/File.h".
  while IFS=: read -r file line target; do
    used=${target%%/*}
    [[ -n ${library[$used]+x} ]] || continue  # a system or third-party header
    if [[ " ${allowed[$folder]} " != *" $used "* ]]; then
      echo "$file:$line: $folder includes $target of the higher layer $used" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -rnoE '^#include "[a-z]+/[^"]+"' "$dir" --include='*.h' --include='*.cpp' |
    sed -E 's/:#include "/:/; s/"$//')
  # Links of the folder's libraries to the program's other libraries.
  while read -r linked; do
    used=""
    for other in "${!library[@]}"; do [[ ${library[$other]} == "$linked" ]] && used=$other; done
    [[ -n $used ]] || continue
    if [[ " ${allowed[$folder]} " != *" $used "* ]]; then
      echo "$dir""CMakeLists.txt: $folder links $linked of the higher layer $used" >&2
      failures=$((failures + 1))
    fi
  done < <(sed -n '/target_link_libraries/,/)/p' "$dir/CMakeLists.txt" | grep -oE '\bimv_[a-z_]+\b' | sort -u)
done

# The front ends know only the ports: the Linux adapters are named by each program's
# main.cpp and by frontend/LinuxMachine, which makes them, and by no other file of theirs.
while IFS=: read -r file line target; do
  case $file in
    src/*/main.cpp | src/frontend/LinuxMachine.*) continue ;;
  esac
  echo "$file:$line: includes the adapter header $target; only a main.cpp and frontend/LinuxMachine choose adapters" >&2
  failures=$((failures + 1))
done < <(grep -rnoE '^#include "(linux|adapters)/[^"]+"' src/frontend src/cli src/ui src/helper \
  --include='*.h' --include='*.cpp' | sed -E 's/:#include "/:/; s/"$//')

if ((failures)); then
  echo "layer check: $failures dependence(s) run upwards" >&2
  exit 1
fi
echo "layer check: every include and link runs downwards"
