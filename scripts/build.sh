#!/usr/bin/env bash
# Configures and builds into build/ (or $TONARA_BUILD_DIR) with Ninja.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TONARA_BUILD_DIR:-$root/build}"
# Paths relative to the checkout, so that ccache serves a fresh clone too.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TONARA_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" --parallel "${TONARA_JOBS:-$(nproc)}"
