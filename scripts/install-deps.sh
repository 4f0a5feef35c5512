#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and running Orvell need, when missing.
set -euo pipefail

packages=(
    cmake g++ make ninja-build pkg-config patch
    juce-modules-source libeigen3-dev
    libasound2-dev libfreetype-dev libpng-dev libjpeg-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fontconfig fontconfig-config fonts-dejavu-core
    xvfb xauth lilv-utils libxtst-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
