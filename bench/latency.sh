#!/usr/bin/env bash
# Real-time cloning latency: with Replivo watching a folder offscreen, write a file and
# measure until its copy exists in the storage folder, 50 times in a row.
# Target: median under 1.5 s, none over 3 s.
source "$(dirname "$0")/common.sh"
bench_prepare bench_copy_latency

WORK=$(mktemp -d /var/tmp/replivo-bench-latency.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/watched" "$WORK/storage" "$WORK/data"
echo "real-time copy of a written file:"
echo "  $(QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_copy_latency" "$WORK/watched" "$WORK/storage" "$WORK/data" "${COUNT:-50}" 2>/dev/null) (target: median < 1.5 s, slowest < 3 s)"
