#!/usr/bin/env bash
# Runs a command and fails when it left anything behind in the user's home,
# /tmp or /dev/shm: a file or folder made or changed there while it ran, or one
# that was there before and is gone; and when it left a socket in the bootstrap
# directory its processes use (a served name's, or a notification folder's:
# each goes with the process that made it, SIGTERM included). For CI around a
# whole test run, or around one program started and stopped with SIGTERM
# (docs/files.md says what the system may keep and where).
#
#   scripts/check-leftovers.sh [--private-tmp] ./scripts/test.sh
#
# With --private-tmp the command runs with /tmp and /dev/shm of its own (empty
# memory-backed folders in a mount namespace of its own; needs root), and a
# home of its own inside that /tmp, so that nothing else running on the
# machine shows up there; a checkout below /tmp is mounted again at its own
# path inside the new /tmp. Where that cannot be had
# (no root), the command runs in scratch places of the run instead: a home, a
# temporary folder and a runtime folder of its own (HOME, TMPDIR,
# XDG_RUNTIME_DIR and the XDG folders below the home), and only those are
# checked, so that other programs writing to the shared /tmp meanwhile are
# not taken for the run's; the script says so.
#
# Not looked at: the checkout itself (where the build folders are), the
# user's cache folder (the compiler cache), the X server's socket folders, and
# the folders named in TONARA_LEFTOVERS_IGNORE (spaces between them). Without
# either option, what other work on the machine does meanwhile shows up too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch_places=0
if [ "${1:-}" = "--private-tmp" ]; then
    shift
    if [ -z "${TONARA_LEFTOVERS_PRIVATE:-}" ]; then
        # A checkout below /tmp would vanish under the new folder: it is mounted again at its own path
        # inside it (the new /tmp is made aside in /run, which only root may write, and moved into place).
        # One below /dev/shm cannot be kept so.
        if [[ "$root/" != /dev/shm/* ]] && [ -w /run ] && unshare --mount true 2>/dev/null; then
            exec unshare --mount --propagation private env TONARA_LEFTOVERS_PRIVATE=1 TONARA_LEFTOVERS_ROOT="$root" bash -c '
                set -e
                fresh="$(mktemp -d /run/tonara-private-tmp.XXXXXX)"
                mount -t tmpfs -o mode=1777 tmpfs "$fresh"
                if [[ "$TONARA_LEFTOVERS_ROOT/" == /tmp/* ]]; then
                    mkdir -p "$fresh/${TONARA_LEFTOVERS_ROOT#/tmp/}"
                    mount --bind "$TONARA_LEFTOVERS_ROOT" "$fresh/${TONARA_LEFTOVERS_ROOT#/tmp/}"
                fi
                mount --move "$fresh" /tmp
                rmdir "$fresh"
                mount -t tmpfs -o mode=1777 tmpfs /dev/shm
                cd "$PWD" 2>/dev/null || true
                exec "$0" "$@"' "$0" "$@"
        fi
        echo "check-leftovers: no private /tmp and /dev/shm here (a mount namespace needs root, and a checkout outside /dev/shm); checking only the run's own home, temporary and runtime folders" >&2
        scratch_places=1
    fi
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [--private-tmp] COMMAND [ARGUMENT...]" >&2
    exit 2
fi
if ((scratch_places)); then
    # Short: sockets are made below these, and a socket's path may not exceed 107 bytes.
    run_scratch="$(mktemp -d /tmp/tnl-XXXXXX)"
    trap 'rm -rf "$run_scratch"' EXIT
    mkdir -p "$run_scratch/home" "$run_scratch/tmp" "$run_scratch/runtime"
    chmod 755 "$run_scratch"
    chmod 1777 "$run_scratch/tmp"
    chmod 700 "$run_scratch/home" "$run_scratch/runtime"
    # The compiler cache stays where it was: a command that builds keeps its objects.
    CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || true)}"
    [ -z "$CCACHE_DIR" ] || export CCACHE_DIR
    export HOME="$run_scratch/home" TMPDIR="$run_scratch/tmp" XDG_RUNTIME_DIR="$run_scratch/runtime"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
    places=("$run_scratch")
elif [ -n "${TONARA_LEFTOVERS_PRIVATE:-}" ]; then
    # The user's home is shared with whatever else the machine runs (a person's own test run writing its defaults
    # meanwhile): the command gets a home of its own inside its private /tmp, and what it leaves there is its own.
    run_scratch="$(mktemp -d /tmp/tnl-home-XXXXXX)"
    chmod 700 "$run_scratch"
    CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir 2>/dev/null || true)}"
    [ -z "$CCACHE_DIR" ] || export CCACHE_DIR
    export HOME="$run_scratch"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
    places=(/tmp /dev/shm)
else
    places=("${HOME:?HOME is not set}" /tmp /dev/shm)
fi
# The bootstrap directory, found as every process finds it (docs/files.md). Its folders and its job table stay
# by design; only sockets are looked at there, and only when it lies outside the places above.
bootstrap_directory() {
    if [ -n "${TONARA_BOOTSTRAP_DIR+set}" ]; then
        printf '%s\n' "$TONARA_BOOTSTRAP_DIR"
    elif [[ "${XDG_RUNTIME_DIR:-}" == /* ]]; then
        printf '%s\n' "$XDG_RUNTIME_DIR/tonara-bootstrap"
    elif [ -d "/run/user/$(id -u)" ]; then
        printf '%s\n' "/run/user/$(id -u)/tonara-bootstrap"
    else
        printf '%s\n' "/tmp/tonara-bootstrap-$(id -u)"
    fi
}
bootstrap="$(bootstrap_directory)"
for place in "${places[@]}"; do
    [[ "$bootstrap/" == "$place/"* ]] && bootstrap=""
done
# The X server's socket folders are the system's, made by whichever X server runs first.
ignored=("$root" "$HOME/.cache" "$HOME/.config/ccache" "${CCACHE_DIR:-$HOME/.cache/ccache}" /tmp/.X11-unix /tmp/.ICE-unix)
for extra in ${TONARA_LEFTOVERS_IGNORE:-}; do
    ignored+=("$extra")
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tonara-leftovers.XXXXXX")"
ignored+=("$work")
trap 'rm -rf "$work" ${run_scratch:+"$run_scratch"}' EXIT

# Every entry below the places, with what changes when it is remade or written
# (a folder's own time moves whenever anything in it comes and goes: only
# its being there counts).
listing() {
    local prune=()
    for path in "${ignored[@]}"; do
        prune+=(-path "$path" -prune -o)
    done
    {
        for place in "${places[@]}"; do
            [ -d "$place" ] || continue
            find "$place" -xdev "${prune[@]}" \( -type d -printf '%p\td\n' \) -o -printf '%p\t%y\t%s\t%T@\n' 2>/dev/null || true
        done
        if [ -n "$bootstrap" ] && [ -d "$bootstrap" ]; then
            find "$bootstrap" -xdev -type s -printf '%p\ts\n' 2>/dev/null || true
        fi
    } | sort -T "$work"
}

listing >"$work/before"
status=0
"$@" || status=$?
listing >"$work/after"

cut -f1 "$work/before" >"$work/before-paths"
cut -f1 "$work/after" >"$work/after-paths"
comm -13 "$work/before-paths" "$work/after-paths" | sed 's/^/  made     /' >"$work/report"
comm -23 "$work/before-paths" "$work/after-paths" | sed 's/^/  gone     /' >>"$work/report"
# Entries on both lists whose size or time moved: written to while the command ran.
comm -13 "$work/before" "$work/after" | cut -f1 | sort | comm -12 - "$work/before-paths" | sed 's/^/  changed  /' >>"$work/report"
if [ -s "$work/report" ]; then
    echo "check-leftovers: the run left these behind:" >&2
    cat "$work/report" >&2
    [ "$status" -ne 0 ] || status=1
else
    echo "check-leftovers: nothing left in ${places[*]}${bootstrap:+, and no socket in $bootstrap}" >&2
fi
exit "$status"
