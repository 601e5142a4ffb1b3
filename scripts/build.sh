#!/usr/bin/env bash
# Configures and builds into build/ (or $TONARA_BUILD_DIR) with Ninja.
# TONARA_QUIET_BUILD=1 shows only what the compiler says, not each step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TONARA_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TONARA_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
quiet=()
if [ "${TONARA_QUIET_BUILD:-}" = 1 ]; then quiet=(-- --quiet); fi
cmake --build "$build" --parallel "${TONARA_JOBS:-$(nproc)}" "${quiet[@]}"
