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
status=0
ctest --output-on-failure --parallel "${TONARA_JOBS:-$(nproc)}" --timeout 300 "$@" || status=$?
[ "$status" -eq 0 ] || "$root/scripts/failed-test-output.sh" "$build"
exit "$status"
