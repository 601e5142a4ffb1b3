#!/bin/sh
# Runs the README's scratch-root install and removal as they stand there, with `build/` meaning
# the build folder under test. Exit 77 (skipped) when neither root nor a password-less sudo is at hand.
# Arguments: the README, the build folder.
readme="$1"
build="$2"
if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
    echo "needs root or a password-less sudo"
    exit 77
fi
block="$(mktemp)"
trap 'rm -f "$block"' EXIT
# The fenced block after the marker, `build/` at a word's start pointing at the folder under test.
awk '/<!-- scratch-root install/ { marked = 1; next } marked && /^```/ { if (inside) exit; inside = 1; next } inside' "$readme" \
    | sed "s#\\(^\\|[ \"]\\)build/#\\1$build/#g" > "$block"
[ -s "$block" ] || { echo "no scratch-root block in $readme"; exit 1; }
# The set-user-id escrow agent clears its environment, so it logs into root's own trace ring: one it made goes again.
ring=/dev/shm/IOAudio-vl-debug-0
ringWasThere=no
[ -e "$ring" ] && ringWasThere=yes
if [ "$(id -u)" -eq 0 ]; then
    sudo() { "$@"; }
fi
set -e
. "$block"
set +e
if [ "$ringWasThere" = no ]; then
    sudo rm -f "$ring"
fi
if [ -e "$root" ]; then
    echo "the scratch root $root is still there"
    exit 1
fi
echo "scratch root gone"
