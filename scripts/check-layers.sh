#!/usr/bin/env bash
# Fails when a room of src/ includes a header of a room it may not use, or when its
# library links to such a room's library. The table is the layering of the README:
# each room may use only the rooms listed for it (itself included). A room is a folder
# of src/, or a folder of src/adapters/ (one library per Linux facility).
set -euo pipefail
cd "$(dirname "$0")/.."

adapters="adapters/kea adapters/nftables adapters/net adapters/system"
declare -A allowed=(
  [platform]="platform"
  [foundation]="platform foundation"
  [wire]="wire"
  [dhcp]="platform foundation dhcp"
  [diagnostics]="platform foundation wire dhcp diagnostics"
  # Each facility stands on its own: no adapter uses another, nor the core.
  [adapters/kea]="platform foundation wire adapters/kea"
  [adapters/nftables]="platform foundation wire adapters/nftables"
  [adapters/net]="platform foundation wire adapters/net"
  [adapters/system]="platform foundation wire adapters/system"
  [frontend]="platform foundation wire dhcp diagnostics $adapters frontend"
  [cli]="platform foundation wire dhcp diagnostics $adapters frontend cli"
  [helper]="platform foundation wire dhcp diagnostics $adapters frontend helper"
  [controls]="platform foundation controls"
  [ui]="platform foundation wire dhcp diagnostics $adapters frontend controls ui"
)
# The library each room builds.
declare -A library=(
  [platform]=imv_platform [foundation]=imv_foundation [wire]=imv_wire [dhcp]=imv_dhcp
  [diagnostics]=imv_diagnostics [adapters/kea]=imv_kea [adapters/nftables]=imv_nftables
  [adapters/net]=imv_net [adapters/system]=imv_system [frontend]=imv_frontend [cli]=imv_cli
  [controls]=imv_controls [ui]=imv_ui [helper]=imv_helper
)

failures=0

# A folder named after a system header folder directly under an include root (src/, tests/)
# would stand in for the system's headers: "linux/netlink.h" or <linux/netlink.h> would find it.
for root in src tests; do
  for shadow in linux sys net netinet arpa asm bits; do
    if [[ -d $root/$shadow ]]; then
      echo "$root/$shadow would shadow the system headers <$shadow/...>" >&2
      failures=$((failures + 1))
    fi
  done
done

# The room a header "path/File.h" belongs to, or nothing for a system or third-party header.
room_of() {
  local target=$1 first=${1%%/*} rest
  if [[ $first == adapters ]]; then
    rest=${target#adapters/}
    first="adapters/${rest%%/*}"
  fi
  [[ -n ${library[$first]+x} ]] && echo "$first"
  return 0
}

rooms=()
for dir in src/*/; do
  folder=${dir#src/}
  folder=${folder%/}
  if [[ $folder == adapters ]]; then
    for sub in src/adapters/*/; do
      sub=${sub#src/}
      rooms+=("${sub%/}")
    done
  else
    rooms+=("$folder")
  fi
done

for room in "${rooms[@]}"; do
  dir="src/$room/"
  if [[ -z ${allowed[$room]+x} ]]; then
    echo "src/$room is not in the layer table of scripts/check-layers.sh" >&2
    failures=$((failures + 1))
    continue
  fi
  # Includes of the program's own headers: "room/File.h".
  while IFS=: read -r file line target; do
    used=$(room_of "$target")
    [[ -n $used ]] || continue
    if [[ " ${allowed[$room]} " != *" $used "* ]]; then
      echo "$file:$line: $room includes $target of $used, which it may not use" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -rnoE '^#include "[a-z]+/[^"]+"' "$dir" --include='*.h' --include='*.cpp' |
    sed -E 's/:#include "/:/; s/"$//')
  # Links of the room's libraries to the program's other libraries.
  while read -r linked; do
    used=""
    for other in "${!library[@]}"; do [[ ${library[$other]} == "$linked" ]] && used=$other; done
    [[ -n $used ]] || continue
    if [[ " ${allowed[$room]} " != *" $used "* ]]; then
      echo "$dir""CMakeLists.txt: $room links $linked of $used, which it may not use" >&2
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
  echo "layer check: $failures dependence(s) run against the table" >&2
  exit 1
fi
echo "layer check: every include and link keeps to the table"
