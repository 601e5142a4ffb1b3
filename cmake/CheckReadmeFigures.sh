#!/usr/bin/env bash
# Holds the README's build figures to the build they describe: "about N steps" within a tenth of the steps
# a first build of this folder runs, and "some N tests" within a tenth of the tests ctest knows. A figure
# that drifted further fails, naming the figure measured, so the README is mended with the code.
#
#   cmake/CheckReadmeFigures.sh README BUILD-FOLDER
set -euo pipefail
readme="${1:?usage: $0 README BUILD-FOLDER}"
build="${2:?usage: $0 README BUILD-FOLDER}"
figure() { # pattern: the number the README's first match gives, commas dropped; a phrase may break a line
    tr '\n' ' ' <"$readme" | grep -oE "$1" | head -1 | grep -oE '[0-9][0-9,]*' | tr -d , || true
}
near() { # name stated measured
    local name="$1" stated="$2" measured="$3"
    if [ -z "$stated" ]; then
        echo "FAIL the README gives no figure for the $name (measured: $measured)"
        return 1
    fi
    if ((stated * 10 < measured * 9 || stated * 10 > measured * 11)); then
        echo "FAIL the README says about $stated $name; this build has $measured"
        return 1
    fi
    echo "ok   about $stated $name (measured: $measured)"
}
steps="$(ninja -C "$build" -t commands all | wc -l)"
tests="$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')"
status=0
near "build steps" "$(figure 'about [0-9,]+ +steps')" "$steps" || status=1
near "tests" "$(figure 'some [0-9,]+ +tests')" "$tests" || status=1
exit "$status"
