# Sourced by the scripts that run tests (test.sh, sanitize.sh): the run gets
# scratch places of its own, made afresh and removed at its end: a home (and
# the XDG folders below it), a temporary folder, a runtime folder with the
# bootstrap folder below it, and no trace ring, so that no test reaches the
# user's own files, daemon, names or ring. Short paths: a socket's may not
# exceed 107 bytes. It sets the caller's EXIT trap.
test_scratch="$(mktemp -d /tmp/tonara-test.XXXXXX)"
trap 'rm -rf "$test_scratch"' EXIT
mkdir -p "$test_scratch/home" "$test_scratch/tmp" "$test_scratch/runtime"
# As /tmp is: tests that act as other users make their places below TMPDIR too.
chmod 755 "$test_scratch"
chmod 1777 "$test_scratch/tmp"
chmod 700 "$test_scratch/home" "$test_scratch/runtime"
export HOME="$test_scratch/home" TMPDIR="$test_scratch/tmp" XDG_RUNTIME_DIR="$test_scratch/runtime"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state" XDG_CACHE_HOME="$HOME/.cache"
export HDX_LOG_RING=off
# Nor the user's session bus: a status item made by a test would stand in the person's tray.
unset TONARA_BOOTSTRAP_DIR TONARA_SYSTEM_ROOT TONARA_AUDIO_WORLD DBUS_SESSION_BUS_ADDRESS
