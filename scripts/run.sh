#!/usr/bin/env bash
# Installs what is needed, builds, and runs the furthest-along deliverable:
# hdxtool on the default simulated audio world.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TONARA_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
tool="$build/frmks/HDX/tools/hdxtool"
if [ ! -x "$tool" ]; then
    echo "hdxtool is not built yet" >&2
    exit 1
fi
exec "$tool" demo "$@"
