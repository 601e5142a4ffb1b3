#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test. Arguments go
# to ctest: `scripts/test.sh -R HDXDevice` runs the tests whose names match.
# The build shows Ninja's own progress lines; a first build takes a while (see
# the README).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TONARA_BUILD_DIR:-$root/build}"
echo "test.sh: checking the packages the build needs" >&2
"$root/scripts/setup.sh"
echo "test.sh: building into $build" >&2
"$root/scripts/build.sh"
echo "test.sh: running the tests" >&2
cd "$build"
. "$root/scripts/test-scratch.sh"
# The tests that run alone on the real clock run one at a time beside the
# others (scripts/ctest-lanes.sh), which would otherwise wait for each.
"$root/scripts/ctest-lanes.sh" "$build" "${TONARA_JOBS:-$(nproc)}" -- --timeout 300 "$@"
