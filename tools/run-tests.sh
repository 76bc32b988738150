#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
# Window tests need a display: they run under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh

jobs="${SORVANE_JOBS:-$(nproc)}"
cmake -B build -S . -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"

# -noreset: the server otherwise resets whenever its last client leaves and
# drops a client that connects meanwhile; with tests starting and ending in
# parallel, now and then one died of SIGPIPE inside XOpenDisplay.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir build --output-on-failure -j "$jobs"
