#!/usr/bin/env bash
# The mirror device's end to end for a minute (or SECONDS as the first argument): a tone from the daemon's graph through
# the route service to a receiver whose clock runs 200 ppm fast. Prints the receiver's report and the route service's
# drift corrections; the test's own checks run over the whole stretch.
#
#     bench/Relaydock/mirror-minute.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
seconds="${1:-60}"
build="${2:-$(cd "$(dirname "$0")/../.." && pwd)/build}"
suite="$(find "$build" -name RelaydockMirrorEndToEndTests -type f -perm -u+x | head -n 1)"
if [[ -z "$suite" ]]; then
    echo "mirror-minute: no RelaydockMirrorEndToEndTests in $build (build the target first)" >&2
    exit 1
fi
TONARA_MIRROR_RUN_SECONDS="$seconds" "$suite" --gtest_filter='MirrorEndToEnd.*' 2>&1 \
    | grep -E '^(receiver:|correction:|\[  (PASSED|FAILED) |.*Failure)' || true
