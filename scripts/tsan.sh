#!/usr/bin/env bash
# Builds the window's tests and the DHCP core's tests with ThreadSanitizer (in build-tsan,
# next to the normal build) and runs them. Only the targets these tests need are built.
# The first report ends the test it happened in with a failure, and so fails this script.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${IMV_TSAN_BUILD_DIR:-build-tsan}
jobs=${IMV_JOBS:-$(nproc)}
# The test programs: the window driven as a user and the DHCP core with its session.
targets=(ui_tests ui_scope_pages_tests ui_busy_window_tests
  dhcp_boot_configuration_tests dhcp_pxe_core_read_tests dhcp_pxe_core_write_tests
  dhcp_pxe_core_connection_tests dhcp_session_tests)
# What ctest runs first for tests over the Kea server list: the maker of their Debian roots.
fixtures=(make_kea_roots)

cmake -S . -B "$build" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DIMV_SANITIZERS=thread \
  -DIMV_BUILD_GUI=ON -DIMV_BUILD_CLI=OFF -DIMV_BUILD_BENCHMARKS=OFF -DIMV_BUILD_TESTS=ON
cmake --build "$build" -j"$jobs" --target "${targets[@]}" "${fixtures[@]}"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp:print_suppressions=0"
labels=$(IFS='|'; echo "^(${targets[*]})\$")
ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$jobs" -L "$labels"
