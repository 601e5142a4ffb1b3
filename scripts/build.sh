#!/usr/bin/env bash
# Configures and builds into build/ (or $TONARA_BUILD_DIR) with Ninja.
# TONARA_QUIET_BUILD=1 shows what the compiler says and a progress line every
# tenth of the way, not each step. A first build runs some thousands of steps
# (see the README for its time and size); later ones rebuild what changed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TONARA_BUILD_DIR:-$root/build}"
jobs="${TONARA_JOBS:-$(nproc)}"
echo "build.sh: configuring $build" >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${TONARA_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
echo "build.sh: building with $jobs jobs" >&2
if [ "${TONARA_QUIET_BUILD:-}" != 1 ]; then
    exec cmake --build "$build" --parallel "$jobs"
fi
# Ninja's status lines ("[n/N] Building ...") become one line per tenth of the
# way, with the time so far; everything else (the compiler's own words) passes.
start=$SECONDS
NINJA_STATUS="[%f/%t] " cmake --build "$build" --parallel "$jobs" 2>&1 | while IFS= read -r line; do
    if [[ "$line" =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
        done_steps="${BASH_REMATCH[1]}" total="${BASH_REMATCH[2]}"
        tenth=$((done_steps * 10 / total))
        if ((tenth > ${shown:-0})); then
            shown=$tenth
            echo "build.sh: $((tenth * 10))% ($done_steps of $total steps, $(((SECONDS - start) / 60)) min so far)"
        fi
    elif [ -n "$line" ]; then
        printf '%s\n' "$line"
    fi
done
