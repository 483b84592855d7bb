#!/usr/bin/env bash
# Runs every benchmark in turn.
set -euo pipefail
dir=$(dirname "$0")
for script in "$dir"/queue.sh "$dir"/copy.sh "$dir"/startup.sh "$dir"/watch.sh "$dir"/scan.sh "$dir"/latency.sh; do
  bash "$script"
done
