#!/usr/bin/env bash
# Prints the first and last lines of each failed test's output from a build
# folder's last ctest log: scripts/failed-test-output.sh BUILD-FOLDER.
# A run's failures are printed as they happen, thousands of lines above its
# end; whoever reads only a log's tail (CI's record of a run) sees them again
# after the summary, where the test and sanitizer scripts call this.
set -euo pipefail
log="${1:?usage: $0 BUILD-FOLDER}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
echo "failed-test-output: the ends of each failed test's output" >&2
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
    }' "$log"
