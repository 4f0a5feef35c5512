#!/usr/bin/env bash
# Builds everything on a fresh Debian 12 machine and runs every test: once in an optimised build
# with debug information, once more with AddressSanitizer and UndefinedBehaviorSanitizer.
#
# The two configurations build side by side, sharing one memory-bounded number of compilers, so
# that each one's longest compiles (JUCE's GUI module) overlap with the other's work.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs="$(./scripts/build-jobs.sh)"
optimisedJobs=$(((jobs + 1) / 2))
sanitizerJobs=$((jobs - optimisedJobs > 0 ? jobs - optimisedJobs : 1))

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVELL_SANITIZE=ON -DORVELL_BENCH=OFF

# Each build writes its own log; a failed one is shown whole.
build() {
    local folder="$1" parallel="$2"
    if ! cmake --build "$folder" --parallel "$parallel" > "$folder/build.log" 2>&1; then
        cat "$folder/build.log"
        echo "Building $folder failed" >&2
        return 1
    fi
    tail -n 1 "$folder/build.log"
}

build build/test "$optimisedJobs" & optimised=$!
build build/sanitize "$sanitizerJobs" & sanitized=$!
status=0
wait "$optimised" || status=1
wait "$sanitized" || status=1
[ "$status" -eq 0 ]

# JUCE's LV2 host now and then gives an editor's host window the square of the GUI scale when
# another editor opens at a stored size (tests/host/HostWindowTests.cpp); a host-window test that
# meets it gets one more run.
readonly hostWindowTests='^BuiltBundles/HostWindowTest\.'

run_tests() {
    ctest --test-dir "$1" --output-on-failure --parallel "$jobs" --exclude-regex "$hostWindowTests"
    ctest --test-dir "$1" --output-on-failure --parallel "$jobs" --tests-regex "$hostWindowTests" \
          --repeat until-pass:2
}

run_tests build/test
run_tests build/sanitize
