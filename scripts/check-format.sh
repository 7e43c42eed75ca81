#!/usr/bin/env bash
# Fails when a C++ file of the project is not formatted with the project's
# .clang-format. With --fix, formats them instead. The version is pinned: another
# clang-format release formats some constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-14
mode=(--dry-run --Werror)
[[ "${1:-}" == "--fix" ]] && mode=(-i)
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
"$formatter" "${mode[@]}" "${files[@]}"
