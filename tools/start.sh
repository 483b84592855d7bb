#!/usr/bin/env bash
# Builds Replivo and starts it; arguments go to the program (for example --data-dir DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target replivo
exec build/replivo "$@"
