#!/usr/bin/env bash
# Installs what is needed, builds, and runs the system's main job: the
# application, on a simulated audio world of its own, makes a player's tone
# quieter, mutes it, unmutes it and moves it to the headphones, then quits and
# starts again (tonara-demo prints each step and each device's level in dB).
#
#   scripts/run.sh                     tonara-demo
#   scripts/run.sh -- devices          hdxtool devices (what follows -- goes to hdxtool)
#
# Only the program writes to standard output; installing and building report
# their progress on standard error, so
# `scripts/run.sh -- archive encode < in.json > out.bin` works.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TONARA_BUILD_DIR:-$root/build}"

tool=demo
arguments=()
if (($#)); then
    case "$1" in
    --)
        shift
        tool=hdxtool
        arguments=("$@")
        ;;
    -h | --help)
        sed -n '2,12s/^# \{0,1\}//p' "$0"
        exit 0
        ;;
    *)
        echo "run.sh: unknown argument \"$1\"; arguments for hdxtool go after --; try --help" >&2
        exit 2
        ;;
    esac
fi

echo "run.sh: checking the packages the build needs" >&2
"$root/scripts/setup.sh" >&2
echo "run.sh: building into $build (the first build takes a while)" >&2
if ! TONARA_QUIET_BUILD=1 "$root/scripts/build.sh" >&2; then
    echo "run.sh: the build failed (its output is above)" >&2
    exit 1
fi
if [ "$tool" = demo ]; then
    program="$build/apps/Tonara/tonara-demo"
    name=tonara-demo
else
    program="$build/frmks/HDX/tools/hdxtool"
    name=hdxtool
fi
if [ ! -x "$program" ]; then
    echo "run.sh: $name is not built yet" >&2
    exit 1
fi
echo "run.sh: $name ${arguments[*]}" >&2
exec "$program" "${arguments[@]}"
