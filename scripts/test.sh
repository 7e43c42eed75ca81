#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
# No script a user runs stops, disables or changes a service of the machine.
bash scripts/check-services.sh --self-test
bash scripts/check-services.sh
# Every C++ file as the project's .clang-format writes it (`scripts/check-format.sh --fix`).
bash scripts/check-format.sh
# Every include and library link runs from a higher layer to a lower one.
bash scripts/check-layers.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --timeout 600 -j"$(nproc)"
cd ..
# The core libraries and their tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target: its corpus replayed and a fixed
# number of runs from a fixed seed, so the result depends on the commit alone.
bash scripts/sanitize.sh
# The window's tests and the DHCP core's tests under ThreadSanitizer: the logon, the update
# and the troubleshoot run work on a worker thread beside the window's.
bash scripts/tsan.sh
bash scripts/fuzz.sh --fixed
