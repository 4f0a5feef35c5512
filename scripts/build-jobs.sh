#!/usr/bin/env bash
# Prints how many compilers to run at once: one per core, but no more than the available memory
# holds when every one of them is the largest compile of the build (JUCE's GUI module under the
# sanitizers takes about 2.4 GB), so that a build on a small machine is slower, never killed.
set -euo pipefail

readonly largestCompileKiB=$((2560 * 1024))

cores=$(nproc)
availableKiB=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
byMemory=$((availableKiB / largestCompileKiB))

jobs=$((cores < byMemory ? cores : byMemory))
echo $((jobs > 0 ? jobs : 1))
