#!/usr/bin/env bash
# Real-time cloning latency: with Replivo watching a folder offscreen, write a file and
# measure until its copy exists in the storage folder, 50 times in a row.
# Target: median under 1.5 s, none over 3 s.
source "$(dirname "$0")/common.sh"
bench_prepare bench_copy_latency

WORK=$(mktemp -d /var/tmp/replivo-bench-latency.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/watched" "$WORK/storage" "$WORK/data"
result=$(QT_QPA_PLATFORM=offscreen "$BUILD/bench/bench_copy_latency" "$WORK/watched" "$WORK/storage" "$WORK/data" "${COUNT:-50}" 2>/dev/null)
echo "real-time copy of a written file:"
echo "  $result (target: median < 1.5 s, slowest < 3 s)"
table_row "real-time copy of a written file, median" "$(echo "$result" | sed -E 's/.*median ([0-9.]+ s).*/\1/')" "-" "-" "< 1.5 s"
table_row "real-time copy of a written file, slowest" "$(echo "$result" | sed -E 's/.*slowest ([0-9.]+ s).*/\1/')" "-" "-" "< 3 s"
