#!/usr/bin/env bash
# Fails when a script a user runs (the README's commands and everything they call, the CI
# entry point) or a maintainer script of the package could stop, start, disable or otherwise
# change a service of the machine. The tool is installed beside the PXE host's own DHCP and
# TFTP services: nothing of ours may touch them. Stopping what our own scripts started (the
# demo's private Kea, by the process ids it wrote) is a plain kill and stays allowed.
set -euo pipefail
cd "$(dirname "$0")/.."

# Calls that change the state of a service, for systemd and for System V init.
patterns=(
  '\bsystemctl\b.*\b(start|stop|restart|try-restart|reload|reload-or-restart|try-reload-or-restart|condrestart|force-reload|enable|disable|reenable|preset|preset-all|mask|unmask|link|revert|kill|isolate|set-property|edit|daemon-reload|daemon-reexec)\b'
  '\bservice[[:space:]]+[^[:space:]]+[[:space:]]+(start|stop|restart|reload|force-reload|try-restart)\b'
  '/etc/init\.d/'
  '\b(invoke-rc\.d|update-rc\.d|deb-systemd-invoke|deb-systemd-helper|start-stop-daemon|initctl|rc-service|chkconfig)\b'
)

# Prints the lines of the files given that make such a call, comments left out.
offending_lines() {
  local pattern
  for pattern in "${patterns[@]}"; do
    grep -HnE "$pattern" "$@" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*#' || true
  done
}

if [[ ${1:-} == --self-test ]]; then
  # The check must catch what install-deps.sh once did; a check that cannot fail proves nothing.
  sample=$(mktemp)
  trap 'rm -f "$sample"' EXIT
  printf '%s\n' '    systemctl stop "$unit" || true' '  systemctl disable --now tftpd-hpa' \
    '"/etc/init.d/$unit" stop' 'service kea-dhcp4-server restart' 'invoke-rc.d dnsmasq stop' >"$sample"
  found=$(offending_lines "$sample" | cut -d: -f2 | sort -un | wc -l)
  if ((found != 5)); then
    echo "check-services self-test: caught $found of 5 service changes" >&2
    exit 1
  fi
  printf '%s\n' '# systemctl stop in a comment' 'systemctl is-active --quiet kea-dhcp4-server' \
    'kill "$(cat "$demo/kea-dhcp4.pid")"' >"$sample"
  if [[ -n $(offending_lines "$sample") ]]; then
    echo "check-services self-test: a harmless line was taken for a service change" >&2
    exit 1
  fi
  exit 0
fi

files=(.ci/run packaging/postinst packaging/postrm)
for script in scripts/*.sh; do
  [[ $script == "${BASH_SOURCE[0]#./}" || $script == scripts/check-services.sh ]] || files+=("$script")
done
found=$(offending_lines "${files[@]}")
if [[ -n $found ]]; then
  echo "$found" >&2
  echo "service check: a script a user runs changes a service of the machine" >&2
  exit 1
fi
echo "service check: no script a user runs changes a service of the machine"
