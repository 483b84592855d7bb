#!/usr/bin/env bash
# Builds Replivo and its tests with a sanitizer and runs the whole suite there: "address"
# (AddressSanitizer with UndefinedBehaviorSanitizer and LeakSanitizer), "thread"
# (ThreadSanitizer) or "all" (both, one after the other). Fails when a test fails or a
# sanitizer reports a fault. Each sanitizer has its own build folder, build-<sanitizer>.
set -euo pipefail
cd "$(dirname "$0")/.."

which="${1:-all}"
case "$which" in
  address | thread) sanitizers=("$which") ;;
  all) sanitizers=(address thread) ;;
  *)
    echo "Usage: $0 [address|thread|all]" >&2
    exit 2
    ;;
esac

bash tools/install-deps.sh test
export QT_QPA_PLATFORM=offscreen
for sanitizer in "${sanitizers[@]}"; do
  case "$sanitizer" in
    address) build=build-asan ;;
    thread) build=build-tsan ;;
  esac
  echo "== $sanitizer: $build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DREPLIVO_BUILD_TESTS=ON \
        -DREPLIVO_BUILD_BENCH=OFF -DREPLIVO_SANITIZE="$sanitizer"
  cmake --build "$build"
  # The install and package tests check the release files, not the code: they are left to
  # the plain build.
  ctest --test-dir "$build" --output-on-failure --parallel 2 --timeout 600 --label-exclude packaging
done
