#!/usr/bin/env bash
# Measures CI as an eight-core machine runs it: .ci/run in a fresh clone of
# this checkout's HEAD, pinned to eight cores (taskset -c 0-7) with
# TONARA_JOBS=8, first from an empty compiler cache (a new CCACHE_DIR), then
# again in another fresh clone from the cache the first run filled. Prints
# each step's time and each run's, and keeps each run's log.
#
#   scripts/ci-time.sh [--cores LIST] [--cold-only | --warm-only DIR] [--keep]
#
#   --cores LIST    the cores to pin to, as taskset takes them (default 0-7);
#                   TONARA_JOBS is their number
#   --cold-only     the cold run only
#   --warm-only DIR the warm run only, from the compiler cache in DIR
#   --keep          keep the clones and the cache (default: removed at the end,
#                   the logs kept)
#
# Where: a folder below $TONARA_CI_TIME_DIR (default /var/tmp), which needs room
# for two clones with their build folders and a cache (some 30 GB). Measure on
# a machine that runs nothing else meanwhile, or say that it did.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores=0-7
runs=(cold warm)
cache=""
keep=0
while (($#)); do
    case "$1" in
        --cores) cores="$2"; shift ;;
        --cold-only) runs=(cold) ;;
        --warm-only) runs=(warm); cache="$(cd "$2" && pwd)"; shift ;;
        --keep) keep=1 ;;
        -h | --help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "ci-time.sh: unknown argument \"$1\"; try --help" >&2; exit 2 ;;
    esac
    shift
done
command -v taskset >/dev/null || { echo "ci-time.sh: needs taskset (util-linux)" >&2; exit 2; }
# The number of cores in the list, as taskset reads it ("0-7", "0,2,4-6").
jobs=0
IFS=',' read -ra parts <<<"$cores"
for part in "${parts[@]}"; do
    if [[ "$part" =~ ^([0-9]+)-([0-9]+)$ ]]; then
        jobs=$((jobs + BASH_REMATCH[2] - BASH_REMATCH[1] + 1))
    elif [[ "$part" =~ ^[0-9]+$ ]]; then
        jobs=$((jobs + 1))
    else
        echo "ci-time.sh: \"$cores\" is not a list of cores (e.g. 0-7)" >&2
        exit 2
    fi
done

place="$(mktemp -d "${TONARA_CI_TIME_DIR:-/var/tmp}/tonara-ci-time.XXXXXX")"
# Some tests run the build's programs as another user: the clones must be reachable, as a checkout is.
chmod 755 "$place"
own_cache=0
if [ -z "$cache" ]; then
    cache="$place/ccache"
    own_cache=1
    mkdir -p "$cache"
fi
if ((keep)); then
    echo "ci-time.sh: in $place (kept)"
else
    trap 'rm -rf "$place"/clone-*; ((own_cache == 0)) || rm -rf "$cache"' EXIT
    echo "ci-time.sh: in $place (the logs kept; the clones and the cache removed at the end)"
fi
head="$(git -C "$root" rev-parse HEAD)"
echo "ci-time.sh: .ci/run at $head on cores $cores ($jobs jobs), $(nproc --all) cores in the machine"
echo "ci-time.sh: load before starting: $(cut -d' ' -f1-3 /proc/loadavg)"

status=0
summary=()
for run in "${runs[@]}"; do
    clone="$place/clone-$run"
    git clone --quiet --no-local "$root" "$clone"
    git -C "$clone" checkout --quiet "$head"
    log="$place/$run.log"
    echo "ci-time.sh: $run run, log $log"
    if [ "$run" = cold ]; then
        CCACHE_DIR="$cache" ccache --zero-stats >/dev/null
    fi
    start=$SECONDS
    run_status=0
    (cd "$clone" && CCACHE_DIR="$cache" TONARA_JOBS="$jobs" taskset -c "$cores" ./.ci/run) >"$log" 2>&1 || run_status=$?
    seconds=$((SECONDS - start))
    # .ci/run says "== ci: <step> passed in <N> s" after each step, and "all passed in <N> s" at its end.
    sed -n 's/^== ci: \(.*\) passed in \([0-9]*\) s$/\2\t\1/p' "$log" | while IFS=$'\t' read -r step_seconds step; do
        printf '  %-52s %5d s (%d min %02d s)\n' "$step" "$step_seconds" $((step_seconds / 60)) $((step_seconds % 60))
    done
    if ((run_status)); then
        echo "  FAILED (exit $run_status); the end of its log:"
        tail -20 "$log" | sed 's/^/    /'
        status=1
    fi
    line="$run: $seconds s ($((seconds / 60)) min $((seconds % 60)) s)"
    ((run_status == 0)) || line+=", failed"
    echo "ci-time.sh: $line"
    summary+=("$line")
    CCACHE_DIR="$cache" ccache --show-stats | sed -n 's/^ *\(Hits\|Misses\): */  compiler cache, \1: /p'
    ((keep)) || rm -rf "$clone"
done
echo "ci-time.sh: .ci/run at ${head:0:8} on $jobs cores: ${summary[*]}"
exit "$status"
