#!/usr/bin/env bash
# Builds Replivo with its tests and runs the whole suite; fails when a test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREPLIVO_BUILD_TESTS=ON
cmake --build build
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel 2 --timeout 300
# The core library and its unit tests once more, cross-built for Windows and run under Wine;
# core is also compiled for 32-bit Windows, which this machine cannot run.
bash tools/windows/build-core-tests.sh --i686
