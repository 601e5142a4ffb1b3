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
# The run gets scratch places of its own, made afresh and removed at its end: a
# home (and the XDG folders below it), a temporary folder, a runtime folder with
# the bootstrap folder below it, and no trace ring, so that no test reaches the
# user's own files, daemon, names or ring. Short paths: a socket's may not
# exceed 107 bytes.
scratch="$(mktemp -d /tmp/tonara-test.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/tmp" "$scratch/runtime"
# As /tmp is: tests that act as other users make their places below TMPDIR too.
chmod 755 "$scratch"
chmod 1777 "$scratch/tmp"
chmod 700 "$scratch/home" "$scratch/runtime"
export HOME="$scratch/home" TMPDIR="$scratch/tmp" XDG_RUNTIME_DIR="$scratch/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
export HDX_LOG_RING=off
unset TONARA_BOOTSTRAP_DIR TONARA_SYSTEM_ROOT TONARA_AUDIO_WORLD
ctest --output-on-failure --parallel "${TONARA_JOBS:-$(nproc)}" --timeout 300 "$@"
