#!/usr/bin/env bash
# Runs the tests under the sanitizers, each kind in a build folder of its own:
#   asan  the whole suite, fuzz seeds included, under AddressSanitizer and
#         UndefinedBehaviorSanitizer, built with clang in build-asan/, where
#         every fuzz target is linked as a libFuzzer fuzzer (replaying its seeds);
#   tsan  the suites of the libraries that run threads of their own under
#         ThreadSanitizer, in build-tsan/ (only those suites are built).
# Usage: scripts/sanitize.sh [asan] [tsan] [--build-only | --tests-only] [-- CTEST-ARGUMENTS...]
# With neither kind named it runs both, asan first. Arguments after `--` go to
# ctest, e.g. `scripts/sanitize.sh tsan -- --repeat until-fail:20 -R Queue`.
# --build-only builds and runs no test; --tests-only runs the tests of what
# was built (.ci/run builds beside other work, then tests alone).
# TONARA_JOBS sets the build's and ctest's parallelism (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${TONARA_JOBS:-$(nproc)}"

# The suites of the libraries that run threads of their own; those not in
# this build yet are skipped, so later layers join by name.
threaded_suites=(
    platform_DispatchTests platform_CoreBluetoothTests platform_ObservationTests platform_MachTests platform_DefaultsTests
    platform_ObjectRuntimeTests platform_ConcurrencyTests platform_CombineTests platform_SystemTests platform_NetworkTests platform_CoreAudioTests platform_CoreAudioPipeWireTests
    HDXLogTests HDXRuntimeTests HDXQueuesTests HDXDiagnosticsTests HDXGraphTransportTests HDXTapsTests HDXSessionsTests
    KSVersionTests KSWireTests KSGraphsTests KSClientTests KSInstallerTests
    orbaudiodTests
    platform_AudioToolboxTests FarunitSharedTests FarunitCatalogueTests FarunitInstancesTests FarunitTransportTests FarunitClientTests RelaydockCoreTests RelaydockRoutesTests RelaydockHelpersTests RelaydockMessagePortTests platform_MessagePortTests RelaydockConnectionsTests RelaydockConnectionsDaemonTests RelaydockDiscoveryTests RelaydockOutputContextsTests RelaydockActivityTests RelaydockRouteDevicesTests RelaydockRouteDevicesDaemonTests RelaydockRouteProcessTests RelaydockRouteServiceTests RelaydockMirrorEndToEndTests RelaydockPickerTests RelaydockRoutePickerTests RelaydockScenarioTests netreceiverTests platform_MediaTests platform_MediaNetworkTests
    FarunitScanningTests FarunitPresetsTests FarunitRemoteViewTests
    QXTests TonaraModelsTests TonaraShellTests TonaraModelsListTests TonaraSourcesTests TonaraEffectsTests TonaraDevicesTests TonaraOutputGroupsTests TonaraGraphControlTests TonaraMarkupTests TonaraMarkupViewsTests WireloomGraphTests PlexonNodesTests
    TNAudioDevicesTests TNAudioProcessesTests TNAudioEngineTests TNAudioDeviceHooksTests
    TNAudioLogwatchTests TNAudioMetersTests TNAudioDisplayTests TNAudioKeysTests TNAudioTapsTests
    FarunitRemoteViewServiceTests FarunitRemoteViewHostTests platform_AppKitTests FarunitServiceTests FarunitHostProcessTests FarunitWrapperTests FarunitWrapperProcessTests ProxyPlayerTests ProxyPlayerAudioTests
    FarunitHostEditorTests FarunitEditorTests FarunitEditorProcessTests
    platform_CoreImageTests
)

kinds=()
ctest_args=()
phases="build tests"
while (($#)); do
    case "$1" in
        asan | tsan) kinds+=("$1") ;;
        --build-only) phases=build ;;
        --tests-only) phases=tests ;;
        --) shift; ctest_args=("$@"); break ;;
        -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "sanitize.sh: unknown argument \"$1\"; try --help" >&2; exit 2 ;;
    esac
    shift
done
((${#kinds[@]})) || kinds=(asan tsan)

configure() { # build-folder cmake-options...
    local build="$1"
    shift
    # Sanitized tests run several times slower: each gets 300 s, as ctest's --timeout gives the others.
    # Line tables (-g1) are all a sanitizer's stack trace reads; full debug
    # information made each sanitized test binary some 400 MB, and the folder
    # outgrew the disk CI runs on. -O1 is what the sanitizers are made for: it
    # compiles in two thirds of -O2's time, and their checks cost more than the
    # optimisations left out.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTONARA_BENCHMARKS=OFF \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DTONARA_TEST_TIMEOUT=300 "$@" >/dev/null
}

run_asan() {
    local build="$root/build-asan"
    # clang, which the fuzzers need: this one build stands for a g++ sanitizer build
    # and a clang build of the fuzzers. A folder configured with another compiler
    # is configured afresh.
    if phase build; then
        if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build/CMakeCache.txt"; then
            rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
        fi
        configure "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTONARA_ASAN=ON -DTONARA_UBSAN=ON
        cmake --build "$build" --parallel "$jobs"
    else
        built_already "$build" || return 1
    fi
    phase tests || return 0
    borrow_test_times "$build" "$root/build"
    echo "== AddressSanitizer and UndefinedBehaviorSanitizer: the whole suite"
    # The tests that run alone run one at a time, lanes or not: under a sanitizer a PipeWire graph's test beside a
    # real-clock test of the simulated world once read a tone's level a moment too low.
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}" \
    LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/sanitizers/lsan.supp}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
        scratch_env "$root/scripts/ctest-lanes.sh" "$build" "$jobs" --one-alone-lane -- --timeout 300 "${ctest_args[@]}"
}

run_tsan() {
    local build="$root/build-tsan"
    if phase build; then
        configure "$build" -DTONARA_TSAN=ON
    else
        built_already "$build" || return 1
    fi
    local present suites=()
    present="$(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*\): phony$/\1/p')"
    for suite in "${threaded_suites[@]}"; do
        if grep -qx "$suite" <<<"$present"; then suites+=("$suite"); fi
    done
    if phase build; then
        cmake --build "$build" --parallel "$jobs" --target "${suites[@]}"
    fi
    phase tests || return 0
    borrow_test_times "$build" "$root/build-asan" "$root/build"
    echo "== ThreadSanitizer: ${suites[*]}"
    TSAN_OPTIONS="${TSAN_OPTIONS:-second_deadlock_stack=1:suppressions=$root/scripts/sanitizers/tsan.supp}" \
        scratch_env "$root/scripts/ctest-lanes.sh" "$build" "$jobs" --one-alone-lane --suites "${suites[*]}" -- --timeout 300 "${ctest_args[@]}"
}

phase() { # build | tests: whether this run does it
    [[ " $phases " == *" $1 "* ]]
}

built_already() { # build-folder
    [ -f "$1/build.ninja" ] || { echo "sanitize.sh: $1 is not built yet (run it without --tests-only)" >&2; return 1; }
}

# ctest starts the tests it knows to take longest first, from the times kept in
# a folder's Testing/Temporary/CTestCostData.txt: a folder that never ran a test
# takes another build's times for the same tests, so that its longest tests do
# not start last and run on alone while the other cores wait. Only the times:
# the list of tests that failed there (after its "---" line) is left behind.
borrow_test_times() { # build-folder other-build-folder...
    local own="$1/Testing/Temporary/CTestCostData.txt" other
    [ ! -s "$own" ] || return 0
    shift
    for other in "$@"; do
        other="$other/Testing/Temporary/CTestCostData.txt"
        if [ -s "$other" ]; then
            mkdir -p "$(dirname "$own")"
            sed '/^---$/,$d' "$other" >"$own"
            return 0
        fi
    done
}

# The tests run in scratch places of their own, as test.sh's do; the builds
# keep the caller's home, where the compiler cache lives.
scratch_env() { # command...
    (
        . "$root/scripts/test-scratch.sh"
        "$@"
    )
}

for kind in "${kinds[@]}"; do
    "run_$kind"
done
