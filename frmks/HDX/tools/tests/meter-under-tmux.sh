#!/bin/sh
# The console meter as a terminal shows it: `hdxtool meter` run in a tmux pane, the pane captured once it
# draws. Exit 77 (skipped) without tmux. Arguments: hdxtool, the world file, then the meter's own arguments.
hdxtool="$1"
world="$2"
shift 2
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed"; exit 77; }
directory="$(mktemp -d)"
# On the shared audio system the meter reads the server's world; the server gets a bootstrap folder of its own.
if [ "${TONARA_AUDIO_SYSTEM:-}" = server ]; then
    mkdir -m 700 "$directory/bootstrap"
    TONARA_BOOTSTRAP_DIR="$directory/bootstrap"
    export TONARA_BOOTSTRAP_DIR
fi
finish() {
    tmux -S "$directory/socket" kill-server 2>/dev/null
    # The server ends with its last client: its socket goes first, so it cannot make the folder again after us.
    tries=0
    while [ -e "$directory/bootstrap/org.tonara.audio-system" ] && [ "$tries" -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.1
    done
    rm -rf "$directory"
}
trap finish EXIT
tmux -S "$directory/socket" new-session -d -s meter -x 80 -y 4 \
    env TONARA_AUDIO_WORLD="$world" HDX_LOG_RING=off "$hdxtool" meter "$@" --seconds 20
# The pane is a real terminal on real time: look for the bars for up to ten seconds.
tries=0
while [ "$tries" -lt 100 ]; do
    pane="$(tmux -S "$directory/socket" capture-pane -p -t meter 2>/dev/null)"
    case "$pane" in *"["*"]"*) break ;; esac
    tries=$((tries + 1))
    sleep 0.1
done
# A few more drawings, so the levels have risen to what is played.
sleep 0.5
tmux -S "$directory/socket" capture-pane -p -t meter
