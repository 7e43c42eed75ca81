#!/usr/bin/env bash
# Builds the core libraries and their tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-asan, next to the normal build) and runs
# them. The first report of either sanitizer ends the test it happened in with
# a failure, and so fails this script.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${IMV_ASAN_BUILD_DIR:-build-asan}
jobs=${IMV_JOBS:-$(nproc)}

# -O1 keeps the instrumented build and its tests quick; frame pointers give whole stacks.
cmake -S . -B "$build" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DIMV_SANITIZERS=address,undefined \
  -DIMV_BUILD_GUI=OFF -DIMV_BUILD_CLI=OFF -DIMV_BUILD_BENCHMARKS=OFF -DIMV_BUILD_TESTS=ON
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
ctest --test-dir "$build" --output-on-failure --timeout 900 -j"$jobs"
