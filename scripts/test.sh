#!/usr/bin/env bash
# Builds everything on a fresh Debian 12 machine and runs every test: once in an optimised build
# with debug information, once more with AddressSanitizer and UndefinedBehaviorSanitizer.
#
# The two configurations build and test side by side, sharing one memory-bounded number of
# compilers, so that each one's longest compiles (JUCE's GUI module) overlap with the other's work.
# Each writes its own logs, shown when it is done: the build's last line (or all of it, when it
# failed) and the whole test report.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

jobs="$(./scripts/build-jobs.sh)"
optimisedJobs=$(((jobs + 1) / 2))
sanitizerJobs=$((jobs - optimisedJobs > 0 ? jobs - optimisedJobs : 1))

# A configured folder is left to the build, which configures again when a CMake file changes:
# configuring each time would rewrite JUCE's resource lists and so rebuild the editor each time.
configure() {
    local folder="$1"; shift
    [ -f "$folder/build.ninja" ] || cmake -S . -B "$folder" -G Ninja "$@"
}

configure build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure build/sanitize -DCMAKE_BUILD_TYPE=Debug -DORVELL_SANITIZE=ON -DORVELL_BENCH=OFF

suite() {
    local folder="$1" parallel="$2"

    if ! cmake --build "$folder" --parallel "$parallel" > "$folder/build.log" 2>&1; then
        cat "$folder/build.log"
        echo "Building $folder failed" >&2
        return 1
    fi

    local status=0
    ctest --test-dir "$folder" --output-on-failure --parallel "$jobs" > "$folder/test.log" 2>&1 || status=$?
    tail -n 1 "$folder/build.log"
    cat "$folder/test.log"
    return "$status"
}

suite build/test "$optimisedJobs" & optimised=$!
suite build/sanitize "$sanitizerJobs" & sanitized=$!
status=0
wait "$optimised" || status=1
wait "$sanitized" || status=1
exit "$status"
