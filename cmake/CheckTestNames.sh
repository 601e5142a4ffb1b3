#!/usr/bin/env bash
# CheckTestNames.sh BUILD_DIR: fails when a test's name holds a space. ctest records a
# test's time under its name up to the first space, so such a test is never timed: it
# is started last in every run, and one slow under a sanitizer then ends the run alone.
# gtest's value-parameterised tests are named by their parameter's name or index
# (cmake/Tonara.cmake); give a test of add_test a name without spaces.
set -euo pipefail
names="$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sed 's/ (Disabled)$//')"
spaced="$(grep ' ' <<<"$names" || true)"
if [ -n "$spaced" ]; then
    echo "CheckTestNames.sh: these tests' names hold a space, so ctest never times them:" >&2
    printf '  %s\n' "$spaced" >&2
    exit 1
fi
echo "CheckTestNames.sh: $(wc -l <<<"$names") test names, none with a space"
