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
. "$root/scripts/test-scratch.sh"
status=0
ctest --output-on-failure --parallel "${TONARA_JOBS:-$(nproc)}" --timeout 300 "$@" || status=$?
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTest.log ]; then
    # A run's failures are printed as they happen, thousands of lines above
    # its end; whoever reads only a log's tail (CI's record of a run) sees
    # them again here, after the summary: the last lines of each one's output.
    echo "test.sh: the end of each failed test's output" >&2
    awk -v head=30 -v tail=70 '
        /^[0-9]+\/[0-9]+ Testing: / { name = $3; n = 0; inOutput = 0; next }
        /^Output:$/ { inOutput = 1; getline; next }
        /^<end of output>$/ { inOutput = 0; next }
        inOutput { lines[n++] = $0; next }
        /^Test Failed/ {
            print "---- " name
            for (i = 0; i < n; i++) {
                if (i == head && n > head + tail) { print "[... " n - head - tail " lines ...]"; i = n - tail }
                print lines[i]
            }
        }' Testing/Temporary/LastTest.log
fi
exit "$status"
