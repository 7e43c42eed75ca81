#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz, next to the normal build) and runs
# each from its corpus. A crash, a leak, a sanitizer report or a broken property
# fails the script; the input that did it is kept in build-fuzz/artifacts/<target>/.
# The executions per second of each run are written to build-fuzz/fuzz-stats.md.
#
#   scripts/fuzz.sh [target ...]           explore: each target for IMV_FUZZ_SECONDS (default 25)
#                                          with a random seed, growing build-fuzz/corpus/<target>
#   scripts/fuzz.sh --fixed [target ...]   what the test script runs: replay every input of
#                                          fuzz/corpus/<target>, then IMV_FUZZ_RUNS (default 8000)
#                                          executions from seed 1 on an empty work corpus, so
#                                          the result depends on the commit alone
#
# What an exploring run finds belongs in fuzz/corpus/<target>/ once it is mended.
set -euo pipefail
cd "$(dirname "$0")/.."

fixed=false
if [[ ${1:-} == --fixed ]]; then
  fixed=true
  shift
fi

build=${IMV_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${IMV_JOBS:-$(nproc)}
seconds=${IMV_FUZZ_SECONDS:-25}
runs=${IMV_FUZZ_RUNS:-8000}
all_targets=(registry_file kea_settings kea_config lease_file media_config wide_format nftables dhcp_packet
  tftp_packet ipv4_udp boot_watch)
if (($#)); then targets=("$@"); else targets=("${all_targets[@]}"); fi

cmake -S . -B "$build" \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DIMV_SANITIZERS=address,undefined -DIMV_BUILD_FUZZERS=ON \
  -DIMV_BUILD_TESTS=OFF -DIMV_BUILD_GUI=OFF -DIMV_BUILD_CLI=OFF -DIMV_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$jobs" --target "${targets[@]/%/_fuzzer}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
stats="$build/fuzz-stats.md"
{
  echo "| target | limit | executions | executions per second | corpus (files) |"
  echo "|---|---|---|---|---|"
} >"$stats"
failed=()
for target in "${targets[@]}"; do
  program="$build/fuzz/${target}_fuzzer"
  seeds="fuzz/corpus/$target"
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target/"
  log="$build/logs/$target.log"
  if $fixed; then
    # A fresh work corpus each time: inputs of earlier runs must not change the result.
    rm -rf "$work"
    limit=(-runs="$runs" -seed=1)
    label="$runs runs"
  else
    limit=(-max_total_time="$seconds")
    label="${seconds}s"
  fi
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  echo "== $target: $label"
  # New inputs go to the build folder; the seeds in the repository are only read.
  if "$program" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "$work" "$seeds" >"$log" 2>&1; then
    status=ok
  else
    status=failed
    failed+=("$target")
    tail -n 60 "$log"
  fi
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  files=$(find "$work" -type f | wc -l)
  echo "| $target | $label | ${executed:-?} | ${rate:-?} | $files |" >>"$stats"
  echo "   $status: ${executed:-?} executions, ${rate:-?} per second"
done
cat "$stats"
if ((${#failed[@]})); then
  echo "fuzz targets failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
