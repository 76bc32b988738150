#!/usr/bin/env bash
# Builds Sorvane.vst3 and the VST2 Sorvane.so, installs them where Linux hosts
# look for them (~/.vst3, ~/.vst), loads the installed copies through the test
# host to show what a DAW sees, and renders the built-in demo signal through
# the VST3 so there is something to hear.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

jobs="${SORVANE_JOBS:-$(nproc)}"
cmake -B build -S . -DCMAKE_BUILD_TYPE=Release
cmake --build build --target Sorvane_VST3 Sorvane_VST sorvane-host -j "$jobs"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Sorvane.vst3"
cp -r build/Sorvane_artefacts/Release/VST3/Sorvane.vst3 "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Sorvane.vst3"

mkdir -p "$HOME/.vst"
cp build/Sorvane_artefacts/Release/VST/Sorvane.so "$HOME/.vst/"
echo "Installed $HOME/.vst/Sorvane.so (VST2)"

build/tools/host/sorvane-host --info --plugin "$HOME/.vst3/Sorvane.vst3"
echo
build/tools/host/sorvane-host --info --plugin "$HOME/.vst/Sorvane.so"

echo
echo "Rendering the demo signal through the installed plug-in (factory program \"Default\"):"
build/tools/host/sorvane-host --render --plugin "$HOME/.vst3/Sorvane.vst3" --program Default \
    --save-input build/demo-in.wav --out build/demo-out.wav
echo "Listen to build/demo-in.wav (before) and build/demo-out.wav (after)."
