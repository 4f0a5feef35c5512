#!/usr/bin/env bash
# Builds Orvell in Release, installs the VST3 and LV2 bundles for this user and starts the
# Standalone app when a display is there.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELL_TESTS=OFF -DORVELL_BENCH=OFF
cmake --build "$build" --parallel "$(./scripts/build-jobs.sh)" --target Orvell_VST3 Orvell_LV2 Orvell_Standalone

artefacts="$build/Orvell_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Orvell.vst3" "$HOME/.lv2/Orvell.lv2"
cp -r "$artefacts/VST3/Orvell.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Orvell.lv2" "$HOME/.lv2/"
echo "Installed $HOME/.vst3/Orvell.vst3 and $HOME/.lv2/Orvell.lv2"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$artefacts/Standalone/Orvell"
else
    echo "No display: start $artefacts/Standalone/Orvell on a desktop to use the Standalone app."
fi
