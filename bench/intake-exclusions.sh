#!/usr/bin/env bash
# intake.sh with 50 exclusion lines in force: the matcher on the program's hot path, at the
# same target as without them.
EXCLUSIONS=1 exec bash "$(dirname "$0")/intake.sh" "$@"
