#!/usr/bin/env bash
# Runs a build folder's tests in lanes at once, where a single ctest would
# leave all cores but one idle while each test that runs alone plays on the
# real clock:
#   alone   the tests labelled in BUILD/tonara-alone-labels.txt (the suites of
#           tonara_tests(... SERIAL) and tonara_test_runs_alone), one at a time,
#           at the caller's priority; a label followed by a lane's name there
#           (ALONE_LANE) runs in that lane instead, one of its own beside this
#           one, as the lanes' tests share nothing;
#   others  every other test, JOBS at once, at nice 19: a process of a lane
#           alone takes its core back from them at once, as it takes it from a
#           build beside it, so the audio it measures drops no more periods
#           than on an idle machine.
# The alone lane keeps its ctest records (times, failures, LastTest.log) in
# BUILD/alone-lane/Testing, a named lane in BUILD/alone-lane-<LANE>/Testing,
# the others in BUILD/Testing, so no two runs write the same file. Their lines
# are prefixed "alone: " and "alone <LANE>: ".
#
#   scripts/ctest-lanes.sh BUILD JOBS [--suites "NAME..."] [--one-alone-lane] [-- CTEST-ARGUMENTS...]
#
# --suites keeps the lanes to the suites named (ctest labels: an executable's
# name). --one-alone-lane runs every test alone in the one lane, named lanes
# or not. CTEST-ARGUMENTS go to every lane (e.g. --timeout 300, -R Device).
# Exits non-zero when a test of either lane failed, after printing the ends of
# each failed test's output (scripts/failed-test-output.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD JOBS [--suites \"NAME...\"] [--one-alone-lane] [-- CTEST-ARGUMENTS...]}" && pwd)"
jobs="${2:?usage: $0 BUILD JOBS [--suites \"NAME...\"] [--one-alone-lane] [-- CTEST-ARGUMENTS...]}"
shift 2
suites=""
one_alone_lane=0
ctest_args=()
while (($#)); do
    case "$1" in
        --suites) suites="$2"; shift ;;
        --one-alone-lane) one_alone_lane=1 ;;
        --) shift; ctest_args=("$@"); break ;;
        *) echo "ctest-lanes.sh: unknown argument \"$1\"" >&2; exit 2 ;;
    esac
    shift
done
labels_file="$build/tonara-alone-labels.txt"
[ -f "$labels_file" ] || { echo "ctest-lanes.sh: $labels_file is missing (configure $build again)" >&2; exit 2; }

# The labels of each lane alone, among the suites asked for, as ctest's regular
# expressions take them (a dot is a dot), keyed by lane ("_" the unnamed one:
# a lane's own name starts with a letter).
declare -A lane_labels
all_alone=()
while read -r label lane _; do
    [ -n "$label" ] || continue
    label="${label//./\\.}"
    all_alone+=("$label")
    if [ -z "$suites" ] || [[ " $suites " == *" ${label//\\/} "* ]]; then
        lane="${lane:-_}"
        ((one_alone_lane == 0)) || lane=_
        lane_labels[$lane]+="${lane_labels[$lane]:+|}$label"
    fi
done <"$labels_file"
others_selection=()
[ -z "$suites" ] || others_selection=(-L "^($(tr -s ' ' '|' <<<"$suites" | sed 's/^|//; s/|$//'))\$")
((${#all_alone[@]} == 0)) || others_selection+=(-LE "^($(IFS='|'; echo "${all_alone[*]}"))\$")

# Each lane alone runs from a folder of its own for ctest's records, whose tests are the build's.
declare -A lane_pid
lane_folder() { [ "$1" = _ ] && echo "$build/alone-lane" || echo "$build/alone-lane-$1"; }
for lane in "${!lane_labels[@]}"; do
    folder="$(lane_folder "$lane")"
    mkdir -p "$folder"
    printf 'subdirs("%s")\n' "$build" >"$folder/CTestTestfile.cmake"
    prefix="alone: "
    [ "$lane" = _ ] || prefix="alone $lane: "
    (
        set +e
        ctest --test-dir "$folder" --output-on-failure -L "^(${lane_labels[$lane]})\$" "${ctest_args[@]}" 2>&1 \
            | sed -u "s/^/$prefix/"
        exit "${PIPESTATUS[0]}"
    ) &
    lane_pid[$lane]=$!
done
# ctest writes a test's name and, once it ends, its result: the others' lines go through a line filter too, so that
# no lane's line lands in the middle of another's.
others_status=0
nice -n 19 ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "${others_selection[@]}" "${ctest_args[@]}" 2>&1 \
    | sed -u '' || others_status=${PIPESTATUS[0]}
failed_lanes=()
for lane in "${!lane_pid[@]}"; do
    wait "${lane_pid[$lane]}" || failed_lanes+=("$lane")
done

((others_status == 0)) || "$root/scripts/failed-test-output.sh" "$build"
for lane in "${failed_lanes[@]}"; do
    "$root/scripts/failed-test-output.sh" "$(lane_folder "$lane")"
done
((others_status == 0 && ${#failed_lanes[@]} == 0))
