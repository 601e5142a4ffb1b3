#!/usr/bin/env bash
# Runs a build folder's tests in two lanes at once, where a single ctest would
# leave all cores but one idle while each test that runs alone plays on the
# real clock:
#   alone   the tests labelled in BUILD/tonara-alone-labels.txt (the suites of
#           tonara_tests(... SERIAL) and tonara_test_runs_alone), one at a time,
#           at the caller's priority;
#   others  every other test, JOBS at once, at nice 19: a process of the lane
#           alone takes its core back from them at once, as it takes it from a
#           build beside it, so the audio it measures drops no more periods
#           than on an idle machine.
# The alone lane keeps its ctest records (times, failures, LastTest.log) in
# BUILD/alone-lane/Testing, the others in BUILD/Testing, so the two runs never
# write the same file. Its lines are prefixed "alone: ".
#
#   scripts/ctest-lanes.sh BUILD JOBS [--suites "NAME..."] [-- CTEST-ARGUMENTS...]
#
# --suites keeps both lanes to the suites named (ctest labels: an executable's
# name). CTEST-ARGUMENTS go to both lanes (e.g. --timeout 300, -R Device).
# Exits non-zero when a test of either lane failed, after printing the ends of
# each failed test's output (scripts/failed-test-output.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD JOBS [--suites \"NAME...\"] [-- CTEST-ARGUMENTS...]}" && pwd)"
jobs="${2:?usage: $0 BUILD JOBS [--suites \"NAME...\"] [-- CTEST-ARGUMENTS...]}"
shift 2
suites=""
ctest_args=()
while (($#)); do
    case "$1" in
        --suites) suites="$2"; shift ;;
        --) shift; ctest_args=("$@"); break ;;
        *) echo "ctest-lanes.sh: unknown argument \"$1\"" >&2; exit 2 ;;
    esac
    shift
done
labels_file="$build/tonara-alone-labels.txt"
[ -f "$labels_file" ] || { echo "ctest-lanes.sh: $labels_file is missing (configure $build again)" >&2; exit 2; }

# The labels of each lane: the alone ones among the suites asked for.
alone=()
while IFS= read -r label; do
    [ -n "$label" ] || continue
    if [ -z "$suites" ] || [[ " $suites " == *" $label "* ]]; then alone+=("${label//./\\.}"); fi
done <"$labels_file"
# Labels as ctest's regular expressions take them: a dot is a dot.
all_alone="$(grep -v '^$' "$labels_file" | sed 's/\./\\./g' | paste -sd'|')"
others_selection=()
[ -z "$suites" ] || others_selection=(-L "^($(tr -s ' ' '|' <<<"$suites" | sed 's/^|//; s/|$//'))\$")
[ -z "$all_alone" ] || others_selection+=(-LE "^(${all_alone})\$")

# The alone lane's own folder for ctest's records, whose tests are the build's.
lane="$build/alone-lane"
mkdir -p "$lane"
printf 'subdirs("%s")\n' "$build" >"$lane/CTestTestfile.cmake"

alone_status=0
if ((${#alone[@]})); then
    (
        set +e
        ctest --test-dir "$lane" --output-on-failure -L "^($(IFS='|'; echo "${alone[*]}"))\$" "${ctest_args[@]}" 2>&1 \
            | sed -u 's/^/alone: /'
        exit "${PIPESTATUS[0]}"
    ) &
    alone_pid=$!
fi
others_status=0
nice -n 19 ctest --test-dir "$build" --output-on-failure --parallel "$jobs" "${others_selection[@]}" "${ctest_args[@]}" \
    || others_status=$?
if ((${#alone[@]})); then
    wait "$alone_pid" || alone_status=$?
fi

((others_status == 0)) || "$root/scripts/failed-test-output.sh" "$build"
((alone_status == 0)) || "$root/scripts/failed-test-output.sh" "$lane"
((others_status == 0 && alone_status == 0))
