#!/usr/bin/env bash
# Runs the load benchmark (bench/Sessions/LoadBench: simulated applications
# tapped, mixed and played on the real clock) as a soak, while busy loops of
# its own keep cores loaded, and prints the benchmark's counts; with
# --pipewire, on a PipeWire graph of its own.
#
# Usage: scripts/soak.sh [OPTIONS]
#   --minutes M      how long the session plays (default 10)
#   --load-cores K   busy loops to run beside it, one a core (default 8)
#   --sources N      simulated applications (default 32)
#   --nice N         niceness of the busy loops (default 0: normal priority,
#                    as the builds and tests of a shared machine run)
#   --lock-memory    the benchmark locks its memory first, as an audio server does
#   --build DIR      the build folder that holds the benchmark (default build/)
#   --pipewire       the session plays on a PipeWire graph of the benchmark's
#                    own (the tests' bed: a player process per application on
#                    one null sink, the mix on another), and the counts add the
#                    graph's own: graph_xruns and graph_unfinished (pw-top's
#                    ERR column) over graph_cycles
#   --pipewire-drift SECONDS
#                    instead, plays an aggregate of a sink and a source on
#                    another driver of a PipeWire graph of its own for SECONDS
#                    (60: the minute), its drift correction checked all along
#                    (a test of platform_CoreAudioPipeWireTests, which CI runs
#                    for a few seconds only)
#   --tonara-pipewire MINUTES
#                    instead, runs the daemon stand-in and the application on a
#                    PipeWire graph of its own with eight players, the
#                    application changing a volume every second for MINUTES
#                    (10: the soak), and fails when the application's memory,
#                    descriptors or threads grow after the first quarter (a
#                    test of platform_CoreAudioPipeWireTests that only this runs)
#
# The session's audio threads run at real-time priority, which any busy loop
# yields to whatever its niceness; the other threads of the benchmark do not. Everything the script starts is stopped when it ends, however it
# ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes=10
load_cores=8
sources=32
niceness=0
lock_memory=()
build="$root/build"
drift_seconds=""
tonara_minutes=""
pipewire=()

while [[ $# -gt 0 ]]; do
    case "$1" in
        --minutes) minutes="$2"; shift 2 ;;
        --load-cores) load_cores="$2"; shift 2 ;;
        --sources) sources="$2"; shift 2 ;;
        --nice) niceness="$2"; shift 2 ;;
        --lock-memory) lock_memory=(--lock-memory); shift ;;
        --build) build="$2"; shift 2 ;;
        --pipewire-drift) drift_seconds="$2"; shift 2 ;;
        --tonara-pipewire) tonara_minutes="$2"; shift 2 ;;
        --pipewire) pipewire=(--pipewire); shift ;;
        -h|--help) sed -n '2,36p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
for number in "$minutes" "$load_cores" "$sources" "$niceness"; do
    if ! [[ "$number" =~ ^[0-9]+$ ]]; then
        echo "soak.sh: $number is not a whole number" >&2
        exit 2
    fi
done

# The PipeWire tests' program, and a scratch folder for their bed: it keeps its folders under TMPDIR, and the home
# folder stays untouched.
pipewire_tests() {
    tests="$build/platform/CoreAudio/platform_CoreAudioPipeWireTests"
    if [[ ! -x "$tests" ]]; then
        echo "soak.sh: $tests is missing; build it first (cmake --build $build --target platform_CoreAudioPipeWireTests)" >&2
        exit 1
    fi
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
}

if [[ -n "$tonara_minutes" ]]; then
    if ! [[ "$tonara_minutes" =~ ^[0-9]+$ ]] || ((tonara_minutes < 1 || tonara_minutes > 600)); then
        echo "soak.sh: --tonara-pipewire takes 1 to 600 minutes, not $tonara_minutes" >&2
        exit 2
    fi
    pipewire_tests
    echo "== soak: the application on a PipeWire graph with eight players for $tonara_minutes min"
    HOME="$scratch" TMPDIR="$scratch" TONARA_PIPEWIRE_SOAK_SECONDS="$((tonara_minutes * 60))" "$tests" \
        --gtest_filter='PipeWireTapTest.TheApplicationHoldsNoMoreMemoryDescriptorsOrThreadsAfterPlayersPlayAndItsVolumeChangesForMinutes'
    exit
fi

if [[ -n "$drift_seconds" ]]; then
    if ! [[ "$drift_seconds" =~ ^[0-9]+$ ]] || ((drift_seconds < 1 || drift_seconds > 3600)); then
        echo "soak.sh: --pipewire-drift takes 1 to 3600 seconds, not $drift_seconds" >&2
        exit 2
    fi
    pipewire_tests
    echo "== soak: an aggregate of a sink and a source on another driver for $drift_seconds s"
    HOME="$scratch" TMPDIR="$scratch" TONARA_PIPEWIRE_DRIFT_SECONDS="$drift_seconds" "$tests" \
        --gtest_filter='PipeWireTapTest.AnAggregateOfASinkAndASourceOnAnotherDriverHearsTheSourceDriftCorrectedForAsLongAsItPlays'
    exit
fi

bench="$build/bench/Sessions/LoadBench"
if [[ ! -x "$bench" ]]; then
    echo "soak.sh: $bench is missing; build it first (cmake --build $build --target LoadBench)" >&2
    exit 1
fi

# The graph's bed keeps its folders under TMPDIR; the home folder stays untouched.
scratch=""
if ((${#pipewire[@]})); then
    scratch="$(mktemp -d)"
    export HOME="$scratch" TMPDIR="$scratch"
fi

loads=()
stop_loads() {
    for pid in "${loads[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${loads[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    loads=()
    if [[ -n "$scratch" ]]; then
        rm -rf "$scratch"
    fi
}
trap stop_loads EXIT
trap 'exit 130' INT TERM

for ((core = 0; core < load_cores; core++)); do
    nice -n "$niceness" bash -c 'while :; do :; done' &
    loads+=("$!")
done

where="the simulated world"
((${#pipewire[@]})) && where="a PipeWire graph"
echo "== soak: $sources sources for $minutes min on $where beside $load_cores busy cores (niceness $niceness)"
"$bench" --sources="$sources" --seconds="$((minutes * 60))" "${pipewire[@]}" "${lock_memory[@]}"
