#!/bin/sh
# A bootstrap folder others can enter: every program says so once, in the same words (its
# own name, then the reason the daemon gives), at its first use of the folder.
# Arguments: orbaudiod, hdxtool, Tonara, orbinstaller.
set -u
orbaudiod="$1" hdxtool="$2" tonara="$3" orbinstaller="$4"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
folder="$scratch/squatted"
mkdir "$folder" && chmod 755 "$folder"
reason="the bootstrap directory $folder is not safe: other users have access (mode 0755; it must be 0700)"
export TONARA_BOOTSTRAP_DIR="$folder" TONARA_SYSTEM_ROOT="$scratch/root" HDX_LOG_RING=off
failed=0
# The program's name as it says it, then its command line; standard input is "quit".
check() {
    name="$1"
    shift
    said="$(echo quit | timeout 30 "$@" 2>&1)"
    count="$(printf '%s\n' "$said" | grep -cxF "$name: $reason")"
    if [ "$count" -ne 1 ]; then
        echo "$name said the reason $count times:"
        printf '%s\n' "$said" | sed 's/^/    /'
        failed=1
    else
        echo "$name: said once"
    fi
}
check orbaudiod "$orbaudiod"
# The shipped world runs in process and needs no names: the audio-system server does.
check hdxtool env TONARA_AUDIO_SYSTEM=server "$hdxtool" devices
check Tonara "$tonara"
check orbinstaller "$orbinstaller" version
exit "$failed"
