#!/usr/bin/env bash
# Builds everything on a fresh Debian 12 machine and runs every test: once in an optimised build
# with debug information, once more with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs="$(./scripts/build-jobs.sh)"

run_suite() {
    local build="$1"; shift
    cmake -S . -B "$build" -G Ninja "$@"
    cmake --build "$build" --parallel "$jobs"
    ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
}

run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORVELL_SANITIZE=ON -DORVELL_BENCH=OFF
