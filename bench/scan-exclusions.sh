#!/usr/bin/env bash
# scan.sh with 50 exclusion lines in force: the matcher on the program's hot path, at the
# same target as without them.
EXCLUSIONS=1 exec bash "$(dirname "$0")/scan.sh" "$@"
