#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test. Arguments go
# to ctest: `scripts/test.sh -R HDXDevice` runs the tests whose names match.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TONARA_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --parallel "${TONARA_JOBS:-$(nproc)}" --timeout 300 "$@"
