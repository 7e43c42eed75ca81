#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  # formatting (the version is pinned: scripts/check-format.sh)
  clang-format-14
  # foundation
  libboost-log-dev libboost-locale-dev libboost-program-options-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # DHCP server access (Kea Control Agent over HTTP/HTTPS)
  libcurl4-openssl-dev nlohmann-json3-dev
  kea-dhcp4-server kea-ctrl-agent openssl mmdebstrap
  # local diagnostics: systemd over D-Bus, nftables, network namespaces
  libsystemd-dev dbus-daemon nftables libnftables-dev iproute2 procps
  # firewall tests: rulesets written by iptables-nft, iptables-legacy and ufw in namespaces
  iptables ufw util-linux
  # PXE probe tests: a TFTP server and a proxyDHCP server (dnsmasq, binary only)
  dnsmasq-base
  # PXE watch tests: tftpd-hpa, started by the tests in their namespaces (its service is stopped below)
  tftpd-hpa
  # real firmware clients in the boot tests: QEMU with SeaBIOS, its iPXE ROMs, and OVMF (UEFI x64)
  qemu-system-x86 ipxe-qemu ovmf
  # user interface and controls
  qt6-base-dev qt6-image-formats-plugins fonts-lato fonts-liberation librsvg2-bin libgif-dev xvfb xauth
  # the window on Wayland, and its tests: a headless Weston; the privileged helper through
  # polkit, and its test with a private system bus and polkitd
  qt6-wayland weston polkitd pkexec
  # the window under a real X server, driven with real key presses and clicks
  xdotool
  # measurements
  time
  # the Debian package and its test: shlibdeps, lintian, the installed window's file
  # opens, the CLI's JSON
  dpkg-dev lintian strace jq
  # fuzz targets (libFuzzer ships with clang's runtime; llvm brings llvm-symbolizer for reports)
  clang libclang-rt-dev llvm
)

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

# Kea's packages start their own services where an init system runs; the tests
# and the demo start private instances, so the system ones must not hold ports.
for unit in kea-dhcp4-server kea-ctrl-agent kea-dhcp6-server kea-dhcp-ddns-server; do
  if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet "$unit" 2>/dev/null; then
    systemctl stop "$unit" || true
  fi
done

# dnsmasq-base ships no service; should the full dnsmasq or tftpd-hpa packages be on the
# machine, their services would hold ports 67 and 69 that the probe tests' own servers,
# started in network namespaces, do not need but that a shared machine must not keep.
for unit in dnsmasq tftpd-hpa; do
  if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet "$unit" 2>/dev/null; then
    systemctl disable --now "$unit" || true
  elif [ -x "/etc/init.d/$unit" ]; then
    "/etc/init.d/$unit" stop >/dev/null 2>&1 || true
  fi
done
