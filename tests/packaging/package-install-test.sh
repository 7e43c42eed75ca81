#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks it with lintian, installs it on
# this machine with apt-get, runs the installed programs, then removes and purges it and
# checks what is left.
#
# Usage: package-install-test.sh <build-dir> <window-built: 0|1>
#
# The machine is shared: one run at a time (a lock), nothing done if the package is
# already installed (it is then not ours to remove), the package is purged on every way
# out, and the package is written to a temporary folder, not the build tree.
set -euo pipefail

build_dir=$1
window_built=$2
package=imv-pxe-tool
conffile=/etc/opt/quillon/imv-pxe-tool.conf

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if (($(id -u) != 0)); then
  fail "installing a package needs root"
fi

exec 9>/run/lock/imv-pxe-tool-package-test.lock
flock -w 1200 9 || fail "another package test holds the lock"

# "p<pid>t<start>" of a process: its id and start time name it for the life of the machine
# (the form the test support's sweep of leftovers reads).
owner_tag() { [[ -r /proc/$1/stat ]] && echo "p$1t$(sed 's/.*) //' "/proc/$1/stat" | cut -d' ' -f20)"; }
me=$(owner_tag $$)
# A run of this test that was killed (by ctest's timeout, say) leaves the package installed and
# its mark in the build tree: that run's package is purged here, and nothing else.
mark="$build_dir/package-install-test.owner"
if [[ -f $mark ]]; then
  owner=$(cat "$mark")
  owner_pid=${owner#p}
  owner_pid=${owner_pid%%t*}
  if [[ ! $owner_pid =~ ^[0-9]+$ || $(owner_tag "$owner_pid" || true) != "$owner" ]]; then
    dpkg --purge "$package" >/dev/null 2>&1 || true
    rm -f "$mark"
  fi
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -Eq 'installed|config-files|unpacked'; then
  fail "$package is already on this machine; purge it first (dpkg --purge $package)"
fi
[[ ! -e $conffile ]] || fail "$conffile exists without the package; it is not this test's to replace"

work=$(mktemp -d "${TMPDIR:-/tmp}/imv-package-test-$me-XXXXXX")
installed_by_us=0
strace_pid=""
cleanup() {
  if [[ -n $strace_pid ]]; then
    # The window this test started, if it still runs (only that process and its tracer).
    pkill -TERM -P "$strace_pid" 2>/dev/null || true
    wait "$strace_pid" 2>/dev/null || true
  fi
  if ((installed_by_us)); then
    dpkg --purge "$package" >/dev/null 2>&1 || true
  fi
  rm -f "$mark"
  rm -rf "$work"
}
trap cleanup EXIT

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=600 "$@"
}

# cpack builds the tree before it packages it. Other tests run the tree's programs at the
# same time, and a program being linked cannot be started: the tree must already be whole,
# and building the package must change none of its programs.
programs() {
  # (Not the Debian roots the Kea tests make meanwhile under kea-roots/: those are no programs
  # of this build.)
  find "$build_dir" -path "$build_dir/kea-roots" -prune -o -type f -perm -u+x -not -path '*/CMakeFiles/*' \
    -not -path '*/_CPack_Packages/*' -printf '%p %i %s %T@\n' | sort
}
programs >"$work/programs.before"
echo "== building the package"
(cd "$build_dir" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log" >&2
  fail "cpack failed"
}
programs >"$work/programs.after"
# (Programs other tests add meanwhile are theirs; only a change to one that was there counts.)
comm -23 "$work/programs.before" "$work/programs.after" >"$work/programs.changed"
if [[ -s $work/programs.changed ]]; then
  cat "$work/programs.changed" >&2
  fail "building the package rebuilt programs of the build tree while other tests may run them; build the tree first"
fi
debs=("$work"/out/${package}_*_amd64.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "no ${package}_<version>_amd64.deb in $work/out"
deb=${debs[0]}
echo "built $(basename "$deb")"
[[ ! -e $conffile ]] || fail "building the package wrote $conffile onto this machine"

echo "== contents and control data"
dpkg-deb --contents "$deb" >"$work/contents"
control=$(dpkg-deb --field "$deb")
echo "$control"
grep -q '^Depends:.*libc6' <<<"$control" || fail "Depends lacks the libraries found by dpkg-shlibdeps"
grep -q '^Suggests: kea-ctrl-agent' <<<"$control" || fail "kea-ctrl-agent is not suggested"
if grep -Eq '^(Depends|Recommends):.*kea' <<<"$control"; then fail "Kea must only be suggested"; fi
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles"
grep -qx "$conffile" "$work/conffiles" || fail "$conffile is not a conffile"
expected=(./usr/bin/imv-pxe-cli ./usr/share/man/man1/imv-pxe-cli.1.gz ./usr/share/doc/imv-pxe-tool/README.md
  ./usr/share/doc/imv-pxe-tool/kea-mapping.md ./usr/share/doc/imv-pxe-tool/copyright
  ./usr/share/doc/imv-pxe-tool/changelog.gz ./etc/opt/quillon/imv-pxe-tool.conf
  ./usr/share/imv-pxe-tool/AntivirusCatalogue.json ./usr/share/imv-pxe-tool/Images/login_btn.png
  ./usr/share/imv-pxe-tool/Images/loader.gif ./usr/share/icons/hicolor/scalable/apps/imv-pxe-tool.svg
  ./usr/share/icons/hicolor/48x48/apps/imv-pxe-tool.png ./usr/libexec/imv-pxe-tool/imv-pxe-helper
  ./usr/libexec/imv-pxe-tool/Logs ./usr/share/polkit-1/actions/com.quillon.imv-pxe-tool.helper.policy)
if ((window_built)); then
  expected+=(./usr/bin/imv-pxe-tool ./usr/libexec/imv-pxe-tool/imv-pxe-tool ./usr/share/man/man1/imv-pxe-tool.1.gz
    ./usr/share/applications/imv-pxe-tool.desktop)
  grep -q '^Depends:.*qt6-wayland' <<<"$control" || fail "Depends lacks qt6-wayland (the window on Wayland)"
fi
for path in "${expected[@]}"; do
  grep -q " $path\( \|$\)" "$work/contents" || fail "$path is not in the package"
done

echo "== lintian"
# Errors fail the test; the warnings kept are explained in the README's Install section.
lintian --fail-on error "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"

echo "== installing"
echo "$me" >"$mark"
apt_get install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log" >&2
  fail "apt-get install failed"
}
installed_by_us=1
dpkg-query -L "$package" | sort >"$work/installed-paths"
[[ -f $conffile ]] || fail "$conffile was not installed"
[[ -d /var/log/imv-pxe-tool ]] || fail "the log folder was not created"

echo "== running the installed programs"
run_dir="$work/run"
mkdir -p "$run_dir"
help=$(cd "$run_dir" && /usr/bin/imv-pxe-cli --help) || fail "imv-pxe-cli --help failed"
grep -q troubleshoot <<<"$help" || fail "imv-pxe-cli --help does not name its commands"
status=0
(cd "$run_dir" && /usr/bin/imv-pxe-cli troubleshoot --json >"$work/troubleshoot.json" 2>"$work/troubleshoot.err") ||
  status=$?
# 0: nothing found, 1: a problem was found; both are a finished run.
((status == 0 || status == 1)) || {
  cat "$work/troubleshoot.err" >&2
  fail "imv-pxe-cli troubleshoot --json ended with $status"
}
jq -e '.results | length == 4' "$work/troubleshoot.json" >/dev/null || fail "troubleshoot --json gave no four results"
# The antivirus check reads the catalogue the package installed; without it the check
# fails and the log says so.
jq -e '.results[1].kind != "Failure"' "$work/troubleshoot.json" >/dev/null ||
  fail "the antivirus check failed: $(jq -c '.results[1]' "$work/troubleshoot.json")"
if grep -rqs 'antivirus catalogue' "$run_dir/Logs"; then fail "the installed antivirus catalogue was not read"; fi

echo "== the privileged helper"
# The polkit action names the installed helper; the helper takes one word and nothing else.
policy=/usr/share/polkit-1/actions/com.quillon.imv-pxe-tool.helper.policy
grep -q '<annotate key="org.freedesktop.policykit.exec.path">/usr/libexec/imv-pxe-tool/imv-pxe-helper</annotate>' \
  "$policy" || fail "the polkit action does not name the installed helper"
grep -q '<allow_active>auth_admin_keep</allow_active>' "$policy" || fail "the helper's action is not auth_admin_keep"
if grep -q allow_gui "$policy"; then fail "the polkit action still lets a whole window run as root"; fi
[[ ! -e /usr/share/polkit-1/actions/com.quillon.imv-pxe-tool.policy ]] || fail "the old window action is installed"
status=0
(cd "$run_dir" && /usr/libexec/imv-pxe-tool/imv-pxe-helper troubleshoot /bin/sh >"$work/helper-refused.out" 2>&1) ||
  status=$?
((status == 2)) || fail "the helper took arguments beyond its one word (status $status)"
(cd "$run_dir" && /usr/libexec/imv-pxe-tool/imv-pxe-helper troubleshoot >"$work/helper.json") ||
  fail "the installed helper failed"
jq -e '.format == "imv-pxe-tool/diagnostic-store" and .version == 2 and (.results | length == 4)' \
  "$work/helper.json" >/dev/null || fail "the helper's report is not a version-2 report"
# One writer: the helper's report and troubleshoot --json have the same members, results
# as a list in run order.
jq -e -n --slurpfile a "$work/helper.json" --slurpfile b "$work/troubleshoot.json" \
  '($a[0] | keys) == ($b[0] | keys) and ($a[0].results | map(.name)) == ($b[0].results | map(.name))' >/dev/null ||
  fail "the helper's report and troubleshoot --json differ in shape"
ls /var/log/imv-pxe-tool/IMV_PXE_Tool/IMV_PXE_Tool_*.log >/dev/null 2>&1 ||
  fail "the helper did not log to the package's log folder"

if ((window_built)); then
  echo "== the desktop entry starts the window directly"
  exec_line=$(grep '^Exec=' /usr/share/applications/imv-pxe-tool.desktop) || fail "the desktop entry has no Exec"
  if grep -qw pkexec <<<"$exec_line"; then fail "the desktop entry starts the window through pkexec: $exec_line"; fi
  read -r -a exec_words <<<"${exec_line#Exec=}"
  launcher=$(command -v "${exec_words[0]}") || fail "the desktop entry's program ${exec_words[0]} is not on the PATH"
  [[ $launcher == /usr/bin/imv-pxe-tool ]] || fail "the desktop entry starts $launcher, not the launcher"
  grep -q '^exec "/usr/libexec/imv-pxe-tool/imv-pxe-tool"' "$launcher" || fail "the launcher does not start the window"
  if grep -qw pkexec "$launcher"; then fail "the launcher goes through pkexec"; fi

  echo "== starting the window through the installed launcher"
  # The window opens its pictures relative to its current directory; only when the
  # launcher has changed to the package's data folder do these opens succeed. The window
  # runs until its first page has loaded its background, then it is ended.
  trace="$work/window.trace"
  (cd "$run_dir" && QT_QPA_PLATFORM=offscreen exec strace -f -qq -e trace=openat -o "$trace" /usr/bin/imv-pxe-tool) \
    >"$work/window.log" 2>&1 &
  strace_pid=$!
  for _ in $(seq 1 120); do
    grep -q '"Images/images-skyBluePlain.png"' "$trace" 2>/dev/null && break
    kill -0 "$strace_pid" 2>/dev/null || break
    sleep 0.5
  done
  sleep 2
  window_pid=$(pgrep -P "$strace_pid" || true)
  [[ -n $window_pid ]] || {
    cat "$work/window.log" >&2
    fail "the window ended by itself"
  }
  kill -TERM "$window_pid"
  wait "$strace_pid" || true
  strace_pid=""
  grep -E 'openat\(AT_FDCWD, "Images/[^"]+\.(png|gif)", O_RDONLY[^)]*\) = [0-9]+' "$trace" >"$work/pictures" || {
    cat "$work/window.log" >&2
    fail "the window opened no picture from Images/"
  }
  echo "the window opened $(wc -l <"$work/pictures") pictures"
  grep -q '"Images/images-skyBluePlain.png"' "$work/pictures" || fail "the first page's background was not loaded"
  if grep -E 'openat\(AT_FDCWD, "Images/[^"]+", [^)]*\) = -1 ENOENT' "$trace"; then
    fail "the window missed pictures"
  fi
fi

echo "== removing"
apt_get remove "$package" >"$work/remove.log" 2>&1 || {
  cat "$work/remove.log" >&2
  fail "apt-get remove failed"
}
# Everything the package installed is gone but the conffile (and the folders other
# packages share).
left=()
while read -r path; do
  [[ $path == "$conffile" ]] && continue
  if [[ -d $path && ! -L $path ]]; then
    # A folder stays only when something else still uses it.
    if dpkg-query -S "$path" >/dev/null 2>&1 || [[ -n $(ls -A "$path" 2>/dev/null) ]]; then continue; fi
    left+=("$path")
  elif [[ -e $path || -L $path ]]; then
    left+=("$path")
  fi
done <"$work/installed-paths"
((${#left[@]} == 0)) || fail "left after remove: ${left[*]}"
[[ -f $conffile ]] || fail "remove must keep the conffile $conffile"

echo "== purging"
dpkg --purge "$package" >"$work/purge.log" 2>&1 || {
  cat "$work/purge.log" >&2
  fail "dpkg --purge failed"
}
installed_by_us=0
[[ ! -e $conffile ]] || fail "purge left $conffile"
[[ ! -e /var/log/imv-pxe-tool ]] || fail "purge left /var/log/imv-pxe-tool"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed\|config-files'; then
  fail "$package is still known to dpkg after purge"
fi
echo "PASS"
