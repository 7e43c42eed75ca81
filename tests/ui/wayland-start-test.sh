#!/usr/bin/env bash
# The window on a Wayland compositor: a headless Weston of this test's own, the window
# started with QT_QPA_PLATFORM=wayland in the folder that holds Images/, and its Wayland
# requests traced (WAYLAND_DEBUG): it must bind the compositor and xdg_wm_base, make its
# top-level (an xdg_toplevel with the window's title) and attach a buffer to it.
#
# Usage: wayland-start-test.sh <window-program> <folder-with-Images>
set -euo pipefail

window=$1
pictures_parent=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d /tmp/imv-wayland-test.XXXXXX)
weston_pid=""
window_pid=""
cleanup() {
  [[ -n $window_pid ]] && kill "$window_pid" 2>/dev/null && wait "$window_pid" 2>/dev/null || true
  [[ -n $weston_pid ]] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
socket=wayland-imv-test
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
  --log="$work/weston.log" >"$work/weston.out" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do
  [[ -S $XDG_RUNTIME_DIR/$socket ]] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -S $XDG_RUNTIME_DIR/$socket ]] || {
  cat "$work/weston.out" "$work/weston.log" >&2 || true
  fail "weston did not open its socket"
}

trace=$work/wayland.trace
(cd "$pictures_parent" && WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client \
  exec "$window") >"$work/window.out" 2>"$trace" &
window_pid=$!
# The top-level is made and shown once a buffer is attached and committed after its title.
shown() {
  grep -q 'xdg_toplevel@[0-9]*\.set_title("PXE Troubleshooting Tool")' "$trace" &&
    grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@[0-9]*' "$trace"
}
for _ in $(seq 1 300); do
  shown && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.1
done
if ! shown; then
  grep -v '^\[' "$trace" | tail -20 >&2 || true
  fail "the window made no shown top-level on Wayland"
fi
kill -0 "$window_pid" 2>/dev/null || fail "the window ended by itself"
grep -q 'wl_registry@[0-9]*\.bind([0-9]*, "xdg_wm_base"' "$trace" || fail "the window did not bind xdg_wm_base"
grep -q 'xdg_wm_base@[0-9]*\.get_xdg_surface(' "$trace" || fail "no xdg_surface"
grep -q 'xdg_surface@[0-9]*\.get_toplevel(' "$trace" || fail "no xdg_toplevel"
grep -q 'xdg_surface@[0-9]*\.configure(' "$trace" || fail "the compositor never configured the window's surface"
echo "top-level surface made on Wayland:"
grep -E 'get_toplevel\(|set_title\(|xdg_surface@[0-9]*\.configure\(' "$trace" | head -5
echo "PASS"
