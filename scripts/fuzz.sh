#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a while.
#
# Usage: scripts/fuzz.sh [OPTIONS] [TARGET...] [-- LIBFUZZER-OPTION...]
#                                                   (default: every target)
#   --time SECONDS   how long each target runs (default 300)
#   --runs N         stop a target after N executions, if sooner
#   --jobs N         targets run at once, one process each (default 3)
#   --fork N         each target fuzzes in N worker processes (libFuzzer's fork
#                    mode, which carries on past a time-out or running out of
#                    memory, keeping the input); executions are the workers' sum
#   --nice N         niceness of the fuzzers and their merges (default 19, so
#                    builds and benchmarks on a shared machine keep the cores)
#   --record         write each run's executions and date into fuzz/README.md,
#                    where they exceed what is recorded there, as each run ends
#   --build-only     build the targets and stop
#   --list           print every target and its seed folder, and stop
#   --pack           pack each named target's area archive (every area's, with
#                    none named) again from its seed folders in build-fuzz/,
#                    after adding seeds there by hand, and stop
#   -- OPTION...     libFuzzer options (-name=value) for each run, after the
#                    script's own and the target's, so they win: e.g. -- -timeout=10
#
# A target's own options, one -name=value a line (# starts a comment), live in
# fuzz/<area>/<TARGET>.options beside its source: those that make it cheaper per
# input without checking less, measured and said why in fuzz/README.md.
#
# An area's seeds are one archive, fuzz/<area>/corpus.tar.xz, with a folder per
# target, which configuring unpacks into the build folder
# (build-fuzz/fuzz/<area>/corpus/<TARGET>/, the seed folder). Each run starts
# from a scratch corpus in build-fuzz/fuzz-runs/<TARGET>/ and reads the seeds
# alongside; afterwards only the inputs that reach new code are merged into the
# seed folder, and the area's archive is packed again from it. An input that
# crashes a target is kept among its seeds the same way, so it replays as a test
# until it is fixed, and the script fails naming it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
time=300
runs=""
jobs=3
fork=""
niceness=19
record=0
build_only=0
list=0
pack=0
targets=()
extra=()
while (($#)); do
    case "$1" in
        --) shift; extra=("$@"); break ;;
        --time) time="$2"; shift ;;
        --runs) runs="$2"; shift ;;
        --jobs) jobs="$2"; shift ;;
        --fork) fork="$2"; shift ;;
        --nice) niceness="$2"; shift ;;
        --record) record=1 ;;
        --build-only) build_only=1 ;;
        --list) list=1 ;;
        --pack) pack=1 ;;
        -h | --help) sed -n '2,35p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "fuzz.sh: unknown option \"$1\"; try --help" >&2; exit 2 ;;
        *) targets+=("$1") ;;
    esac
    shift
done
for number in "$time" "$jobs" ${runs:+"$runs"} ${fork:+"$fork"}; do
    [[ "$number" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz.sh: \"$number\" is not a positive whole number" >&2; exit 2; }
done
[[ "$niceness" =~ ^([0-9]|1[0-9])$ ]] || { echo "fuzz.sh: --nice takes 0 to 19, not \"$niceness\"" >&2; exit 2; }
# Only flags: a bare word after -- would be taken by libFuzzer as one more corpus folder.
for option in ${extra[@]+"${extra[@]}"}; do
    [[ "$option" =~ ^-[a-z_]+=[^[:space:]]+$ ]] || { echo "fuzz.sh: \"$option\" is not a libFuzzer option (-name=value)" >&2; exit 2; }
done

# The list comes from the sources, as the build's own list would (each target is
# fuzz/<area>/<TARGET>.cpp, its seeds in fuzz/<area>/corpus/<TARGET>/ of a build
# folder), so that looking costs no configured build folder.
if ((list)); then
    grep -l LLVMFuzzerTestOneInput "$root"/fuzz/*/*.cpp | while read -r source; do
        area="$(basename "$(dirname "$source")")"
        name="$(basename "$source" .cpp)"
        printf '%s\tfuzz/%s/corpus/%s\n' "$name" "$area" "$name"
    done | LC_ALL=C sort | while IFS=$'\t' read -r name corpus; do printf '%-32s %s/\n' "$name" "$corpus"; done
    exit 0
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTONARA_FUZZ=ON -DTONARA_BENCHMARKS=OFF >/dev/null

# name <tab> seed folder (from the build folder) <tab> program, one line a target.
declare -A seeds programs
while IFS=$'\t' read -r name corpus program; do
    [ -n "$name" ] || continue
    seeds[$name]="$corpus"
    programs[$name]="$program"
done <"$build/fuzz/targets.tsv"

if ((${#targets[@]})); then
    for name in "${targets[@]}"; do
        [ -n "${seeds[$name]:-}" ] || { echo "fuzz.sh: no fuzz target \"$name\"; try --list" >&2; exit 2; }
    done
else
    mapfile -t targets < <(printf '%s\n' "${!seeds[@]}" | sort)
fi

# fuzz/<area>/corpus.tar.xz, the archive a target's seeds come from and go back to.
area_archive() {
    local folder="${seeds[$1]}"
    echo "${folder%/corpus/*}/corpus.tar.xz"
}

# Packs an area's unpacked seed folders back into its archive, the same bytes for the same seeds
# (names sorted, no owners or times), so that an unchanged corpus leaves the repository unchanged.
pack_area() {
    local archive="$1" folder="$build/${1%.tar.xz}"
    (cd "$folder" && LC_ALL=C find . -mindepth 1 -maxdepth 1 -printf '%P\n' | LC_ALL=C sort |
        tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 --mode=u+rw,go+r,go-w --format=gnu -cf - -T -) |
        xz -9 -T1 >"$root/$archive.new"
    mv "$root/$archive.new" "$root/$archive"
    # The folder holds what the archive holds now: configuring unpacks it again only once the archive
    # changes (a checkout of another version, say), by the hash it compares.
    printf '%s' "$(sha256sum "$root/$archive" | cut -d' ' -f1)" >"$folder.sha256"
}

# The archives of the named targets' areas, each packed once.
pack_areas() { # target...
    local name archive
    local -A packed=()
    for name in "$@"; do
        archive="$(area_archive "$name")"
        [ -n "${packed[$archive]:-}" ] && continue
        pack_area "$archive"
        packed[$archive]=1
        echo "fuzz.sh: $archive packed from $build/${archive%.tar.xz}/"
    done
}

if ((pack)); then
    pack_areas "${targets[@]}"
    exit 0
fi

cmake --build "$build" --parallel "${TONARA_JOBS:-$(nproc)}" --target "${targets[@]}"
((build_only)) && exit 0

# The fuzzers run in scratch places of their own, as the tests do: a home, a temporary and a runtime
# folder, and no trace ring, so that no input reaches the user's settings, bootstrap names or ring.
. "$root/scripts/test-scratch.sh"

# One target: fuzz into a scratch corpus, keep crashes, merge what is new.
fuzz_one() {
    local name="$1" work="$build/fuzz-runs/$1" corpus="$build/${seeds[$1]}" program="${programs[$1]}"
    rm -rf "$work"
    mkdir -p "$work/scratch" "$corpus"
    local status=0
    local own=() line
    local options="$root/$(dirname "$(dirname "${seeds[$1]}")")/$1.options"
    if [ -f "$options" ]; then
        while read -r line; do
            line="${line%%#*}"
            line="${line%"${line##*[![:space:]]}"}"
            [ -n "$line" ] || continue
            [[ "$line" =~ ^-[a-z_]+=[^[:space:]]+$ ]] || { echo "$1: \"$line\" in ${options#"$root/"} is not a libFuzzer option (-name=value)"; return 1; }
            own+=("$line")
        done <"$options"
    fi
    # What the targets and fork mode's jobs leave in the temporary folder goes with the run. It is
    # a short path of its own, not one under the build: the Mach stand-in's bootstrap names are
    # socket paths made under it, which may not exceed 107 bytes.
    local temporary
    temporary="$(mktemp -d "${TMPDIR:-/tmp}/tonara-fuzz.XXXXXX")"
    export TMPDIR="$temporary"
    nice -n "$niceness" "$program" -max_total_time="$time" ${runs:+-runs="$runs"} -timeout=30 -print_final_stats=1 \
        ${fork:+-fork="$fork"} ${own[@]+"${own[@]}"} ${extra[@]+"${extra[@]}"} \
        -artifact_prefix="$work/" "$work/scratch" "$corpus" >"$work/fuzz.log" 2>&1 || status=$?
    # Interrupted (Ctrl-C, SIGINT): libFuzzer prints its stats and exits 72; the run counts.
    if ((status == 72)) && grep -q 'libFuzzer: run interrupted' "$work/fuzz.log"; then status=0; fi
    local executions
    executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -1)"
    # Fork mode prints no final stats of its own: its last progress line ("#N: cov: ...") has the workers' sum.
    if [ -n "$fork" ] && [ -z "$executions" ]; then
        executions="$(sed -n 's/^#\([0-9][0-9]*\): cov:.*/\1/p' "$work/fuzz.log" | tail -1)"
    fi
    local found=()
    for artifact in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
        [ -e "$artifact" ] || continue
        cp "$artifact" "$corpus/"
        touch "$work/new-seeds"
        found+=("$(basename "$artifact") in $(area_archive "$name")")
    done
    if ((${#found[@]})) || ((status)); then
        rm -rf "$temporary"
        echo "$name: FAULT after ${executions:-?} executions (exit $status); input kept as ${found[*]:-nothing}; log $work/fuzz.log"
        return 1
    fi
    local before after
    before="$(find "$corpus" -type f | wc -l)"
    nice -n "$niceness" "$program" -merge=1 -use_counters=0 "$corpus" "$work/scratch" >"$work/merge.log" 2>&1
    rm -rf "$temporary"
    after="$(find "$corpus" -type f | wc -l)"
    ((after == before)) || touch "$work/new-seeds"
    echo "$name: $executions executions in ${time}s or less; $((after - before)) new seeds"
    echo "$name $executions" >"$work/executions"
}

# Writes a run's executions and today's date into the target's README row
# when they exceed the figure there.
record_run() {
    local name="$1" executions readme="$root/fuzz/README.md"
    executions="$(cut -d' ' -f2 "$build/fuzz-runs/$name/executions" 2>/dev/null)" || return 0
    [ -n "$executions" ] || return 0
    local shown
    shown="$(sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$executions")"
    awk -v name="$name" -v executions="$executions" -v shown="$shown" -v day="$(date -u +%F)" '
        BEGIN { FS = " [|] "; OFS = " | " }
        index($0, "| `" name "` | `fuzz/") == 1 {
            recorded = $3; gsub(/[^0-9]/, "", recorded)
            if (executions + 0 > recorded + 0) { $3 = shown; $4 = day " |" }
        }
        { print }' "$readme" >"$readme.new"
    mv "$readme.new" "$readme"
}

# Each run is recorded as it ends, so an interrupted batch keeps what finished.
finish_one() {
    local pid status=0
    wait -n -p pid || status=$?
    ((status == 0)) || failures=$((failures + 1))
    ((record)) && record_run "${running_names[$pid]}"
    unset "running_names[$pid]"
}

failures=0
declare -A running_names=()
for name in "${targets[@]}"; do
    ((${#running_names[@]} < jobs)) || finish_one
    fuzz_one "$name" &
    running_names[$!]="$name"
done
while ((${#running_names[@]})); do finish_one; done
# What a run added to the seed folders (new inputs, or a failing one) goes back into the areas' archives.
grown=()
for name in "${targets[@]}"; do
    [ ! -e "$build/fuzz-runs/$name/new-seeds" ] || grown+=("$name")
done
pack_areas ${grown[@]+"${grown[@]}"}
if ((failures)); then
    echo "fuzz.sh: $failures target(s) found a fault: fix each, and keep its input in the seed folder" >&2
    exit 1
fi
