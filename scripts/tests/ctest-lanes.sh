#!/usr/bin/env bash
# scripts/ctest-lanes.sh over a build folder of its own making: a test labelled to run alone runs in the alone lane
# at the caller's priority and at the same time as the others, which run at nice 19, and as a test alone in a lane of
# its own name; --suites keeps the lanes to the suites named; a failed test of any lane fails the run and has its
# output shown again at the end.
#
#   ctest-lanes.sh LANES-SCRIPT
set -euo pipefail
lanes="$1"
build="$(mktemp -d)"
trap 'rm -rf "$build"' EXIT
mkfifo "$build/meeting" "$build/lanes-meeting"
# The alone test meets the other one and the one alone in its own lane at named pipes: opening one waits for the
# other end, so each passes only while the other runs. Each prints its niceness.
cat >"$build/CTestTestfile.cmake" <<EOF
add_test(alone-meets "sh" "-c" "nice; timeout 60 sh -c 'echo hello >$build/meeting && cat $build/lanes-meeting'")
set_tests_properties(alone-meets PROPERTIES LABELS "RealClockTests" RUN_SERIAL TRUE)
add_test(graph-meets "sh" "-c" "nice; timeout 60 sh -c 'echo hello >$build/lanes-meeting'")
set_tests_properties(graph-meets PROPERTIES LABELS "OwnGraphTests" RUN_SERIAL TRUE)
add_test(other-meets "sh" "-c" "nice; timeout 60 cat $build/meeting")
set_tests_properties(other-meets PROPERTIES LABELS "QuickTests")
add_test(other-fails "sh" "-c" "echo the-failing-tests-own-words; exit 1")
set_tests_properties(other-fails PROPERTIES LABELS "FailingTests")
EOF
printf 'OwnGraphTests graph\nRealClockTests\n' >"$build/tonara-alone-labels.txt"

# The alone lane runs at this script's own niceness (19 itself when a lane of nice 19 runs this test).
own="$(nice)"
failed=0
fail() { echo "FAIL $*"; failed=1; }

# -V shows every test's output, each line after its test's number.
output="$("$lanes" "$build" 4 --suites "RealClockTests OwnGraphTests QuickTests" -- -V 2>&1)" || fail "the three lanes did not pass: $output"
grep -q '^alone: .*alone-meets .*Passed' <<<"$output" || fail "the alone test did not pass in the alone lane: $output"
grep -q "^alone: [0-9]*: $own\$" <<<"$output" || fail "the alone lane did not run at the caller's priority: $output"
grep -q '^alone graph: .*graph-meets .*Passed' <<<"$output" || fail "the test alone in its own lane did not pass there: $output"
grep -q "^alone graph: [0-9]*: $own\$" <<<"$output" || fail "the own lane did not run at the caller's priority: $output"
[ -d "$build/alone-lane-graph/Testing" ] || fail "the own lane kept no records of its own"
grep -q '^ *[0-9/]* *Test *#[0-9]*: other-meets .*Passed' <<<"$output" || fail "the other test did not pass in its lane: $output"
grep -q '^[0-9]*: 19$' <<<"$output" || fail "the other lane did not run at nice 19: $output"
! grep -q 'other-fails' <<<"$output" || fail "--suites ran a suite it did not name: $output"

# --one-alone-lane puts a named lane's test in the one lane alone (a reader of its pipe stands in for the other).
cat "$build/lanes-meeting" >/dev/null &
output="$("$lanes" "$build" 4 --one-alone-lane --suites "OwnGraphTests" -- -V 2>&1)" || fail "the one lane did not pass: $output"
grep -q '^alone: .*graph-meets .*Passed' <<<"$output" || fail "--one-alone-lane left the test in its own lane: $output"
wait

if output="$("$lanes" "$build" 4 -- -R 'fails' 2>&1)"; then
    fail "a failed test passed the run: $output"
fi
grep -q 'alone-meets' <<<"$output" && fail "-R reached the alone lane's test it does not match: $output"
[ "$(grep -c 'the-failing-tests-own-words' <<<"$output")" -ge 2 ] \
    || fail "the failed test's output was not shown again after the run: $output"
exit "$failed"
