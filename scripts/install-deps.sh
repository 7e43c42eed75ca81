#!/usr/bin/env bash
# Installs the Debian packages the project needs, and nothing else: no service of the
# machine (a DHCP or TFTP server this host runs) is ever stopped, disabled or reconfigured.
# Idempotent: packages already present are left alone.
#   bash scripts/install-deps.sh           to build the tool and its Debian package
#   bash scripts/install-deps.sh --demo    and the Kea programs the demo runs (scripts/run-demo.sh)
#   bash scripts/install-deps.sh --tests   and everything the tests use (scripts/test.sh)
# The demo and the tests start private servers of their own, on loopback or in network
# namespaces, that need none of the machine's ports and none of its services.
set -euo pipefail

build=(
  cmake g++ make pkg-config
  # foundation
  libboost-log-dev libboost-locale-dev libboost-program-options-dev
  # tests and benchmarks are built with the tool
  libgtest-dev libgmock-dev libbenchmark-dev
  # DHCP server access (Kea's HTTP/HTTPS control endpoint)
  libcurl4-openssl-dev nlohmann-json3-dev
  # local diagnostics: systemd over D-Bus, nftables
  libsystemd-dev libnftables-dev
  # user interface and controls, and the pictures the build makes
  qt6-base-dev qt6-image-formats-plugins fonts-lato fonts-liberation librsvg2-bin libgif-dev
  # the window on Wayland (a dependency of the package)
  qt6-wayland
  # the Debian package: shlibdeps
  dpkg-dev
)

# The demo's private Kea. Debian's packages of them bring services of their own, which this
# script leaves as Debian installs them (kea-dhcp4 on no interface, the agent on loopback);
# the demo runs its own instances beside them.
demo=(kea-dhcp4-server kea-ctrl-agent openssl)

tests=(
  "${demo[@]}"
  # formatting (the version is pinned: scripts/check-format.sh)
  clang-format-14
  # Kea 2.6 and 3.0 from Debian's later suites, in roots the Kea tests make in the build tree
  mmdebstrap
  # fake systemd on a private bus, nftables in network namespaces
  dbus-daemon nftables iproute2 procps
  # firewall tests: rulesets written by iptables-nft, iptables-legacy and ufw in namespaces
  iptables ufw util-linux
  # PXE probe tests: a TFTP server and a proxyDHCP server (dnsmasq, binary only)
  dnsmasq-base
  # PXE watch tests: tftpd-hpa, started by the tests in their namespaces
  tftpd-hpa
  # real firmware clients in the boot tests: QEMU with SeaBIOS, its iPXE ROMs, and OVMF (UEFI x64)
  qemu-system-x86 ipxe-qemu ovmf
  # the window's tests: a virtual X server, a headless Weston; the privileged helper through
  # polkit, with a private system bus and polkitd
  xvfb xauth weston polkitd pkexec
  # the window under a real X server, driven with real key presses and clicks
  xdotool
  # measurements
  time
  # the Debian package's test: lintian, the installed window's file opens, the CLI's JSON
  lintian strace jq
  # fuzz targets (libFuzzer ships with clang's runtime; llvm brings llvm-symbolizer for reports)
  clang libclang-rt-dev llvm
)

packages=("${build[@]}")
case "${1:-}" in
  "") ;;
  --demo) packages+=("${demo[@]}") ;;
  --tests) packages+=("${tests[@]}") ;;
  *)
    echo "usage: $0 [--demo | --tests]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
