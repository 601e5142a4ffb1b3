#!/usr/bin/env bash
# tonara-demo interrupted at each of its phases, by each signal a person or a session sends: it ends with the
# signal's status, and within 15 s no process it started is left (its programs inherit a mark in their
# environment, by which they are found), nor the scratch folder it made (named in its programs' environment).
# Other files it made are checked by scripts/check-leftovers.sh around this.
#
#   demo-interrupted.sh DEMO
set -euo pipefail
demo="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# phase name | what the demo has printed when it is interrupted (empty: 0.5 s after it started) | signal
phases=(
    "starting its stand-ins and the daemon||INT"
    "the daemon and the audio server running, the application starting|^A simulated player plays|TERM"
    "the application running its first step|^1\. |HUP"
    "the application quitting and starting again|the application quits and starts again|INT"
    "the started-again application running|^13\. |TERM"
)

# The processes whose environment holds `mark`, one "pid command" a line.
marked() {
    local mark="$1" environ pid
    for environ in /proc/[0-9]*/environ; do
        pid="${environ#/proc/}"
        pid="${pid%/environ}"
        [ "$pid" != "$$" ] || continue
        if grep -qzx "TONARA_DEMO_INTERRUPT_MARK=$mark" "$environ" 2>/dev/null; then
            echo "$pid $(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")"
        fi
    done
}

# The demo's scratch folder, as its programs were told it (their bootstrap folder lies in it): found by the
# run's own processes, so that it is told apart from other demos' folders in a /tmp that others write to.
scratch_folder() {
    local mark="$1" environ bootstrap
    for environ in /proc/[0-9]*/environ; do
        grep -qzx "TONARA_DEMO_INTERRUPT_MARK=$mark" "$environ" 2>/dev/null || continue
        bootstrap="$(tr '\0' '\n' 2>/dev/null <"$environ" | sed -n 's/^TONARA_BOOTSTRAP_DIR=//p')"
        if [[ "$bootstrap" == */tonara-demo-*/bootstrap ]]; then
            echo "${bootstrap%/bootstrap}"
            return
        fi
    done
}

failed=0
index=0
for row in "${phases[@]}"; do
    IFS='|' read -r name printed signal <<<"$row"
    index=$((index + 1))
    mark="$$-$index"
    out="$work/out-$index"
    TONARA_DEMO_INTERRUPT_MARK="$mark" "$demo" >"$out" 2>"$work/err-$index" &
    pid=$!
    if [ -z "$printed" ]; then
        sleep 0.5
    else
        # Generous: the machine may be busy with other tests, under a sanitizer too.
        for ((tenth = 0; tenth < 6000; tenth++)); do
            # -s: the background job may not have made its output file yet.
            grep -qsE -- "$printed" "$out" && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if ! grep -qsE -- "$printed" "$out"; then
            echo "FAIL $name: the demo never printed \"$printed\"; it printed:"; cat "$out" "$work/err-$index"
            kill -KILL "$pid" 2>/dev/null || true
            failed=1
            continue
        fi
    fi
    folder=""
    [ -z "$printed" ] || folder="$(scratch_folder "$mark")"
    if ! kill -"$signal" "$pid" 2>/dev/null; then
        echo "FAIL $name: the demo had ended before SIG$signal; it printed:"; cat "$out"
        failed=1
        continue
    fi
    status=0
    wait "$pid" || status=$?
    expected=$((128 + $(kill -l "$signal")))
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL $name: SIG$signal ended the demo with status $status, not $expected"; cat "$work/err-$index"
        failed=1
    fi
    # The interruption is its reason, said once: no failure it caused is reported as a fault of its own.
    if grep '^tonara-demo: ' "$work/err-$index" | grep -qv '; ending what it started$'; then
        echo "FAIL $name: SIG$signal made the demo report more than that it ends:"; cat "$work/err-$index"
        failed=1
    fi
    # A look at every process is costly on a busy machine: one each half second.
    left=""
    for ((half = 0; half < 30; half++)); do
        sleep 0.5
        left="$(marked "$mark")"
        [ -n "$left" ] || break
    done
    if [ -n "$left" ]; then
        echo "FAIL $name: SIG$signal left these running:"; echo "$left"
        while read -r leftover _; do kill -KILL "$leftover" 2>/dev/null || true; done <<<"$left"
        failed=1
    elif [ -n "$folder" ] && [ -e "$folder" ]; then
        echo "FAIL $name: SIG$signal left the demo's folder $folder:"; find "$folder" | head -20
        rm -rf "$folder"
        failed=1
    else
        echo "ok   $name: SIG$signal, status $status, nothing left running${folder:+, its folder gone}"
    fi
done
exit "$failed"
