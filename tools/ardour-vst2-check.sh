#!/usr/bin/env bash
# Loads the built Sorvane.so into Ardour 7 (Debian's ardour package) without a
# window: Ardour scans it as a Linux VST2, puts it on a track, lists its
# parameters and runs audio through it (tools/ardour/check-vst2.lua).
# Exits 77 (a skip for CTest) when Ardour is not installed.
#   tools/ardour-vst2-check.sh [path/to/Sorvane.so]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
plugin="${1:-$root/build/Sorvane_artefacts/Release/VST/Sorvane.so}"

if ! command -v ardour7-lua > /dev/null; then
    echo "skipped: Ardour 7 is not installed (tools/install-deps.sh installs Debian's ardour package)"
    exit 77
fi
if [ ! -f "$plugin" ]; then
    echo "no plug-in at $plugin (build the Sorvane_VST target first)" >&2
    exit 1
fi

# Everything Ardour writes (scan cache, settings, the session) stays here.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vst" "$work/home"
cp "$plugin" "$work/vst/Sorvane.so"
cc -shared -fPIC -O2 -o "$work/rescan-plugins.so" "$root/tools/ardour/rescan-plugins.c" -ldl

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
LD_PRELOAD="$work/rescan-plugins.so" \
    timeout 300 ardour7-lua "$root/tools/ardour/check-vst2.lua" "$work/vst" "$work/session" 2>&1 \
    | tee "$work/log" | grep -v -e '^\s*$' -e 'call-slot' -e 'call slot' -e 'Butler drops' -e 'Reasonable Synth'

grep -q "^Ardour: Sorvane.so scanned, loaded" "$work/log"
