#!/usr/bin/env bash
# The README's command lines as a reader runs them, with `build/` meaning the build folder under test:
# - every path below build/ it names is there, and a program's path is a program (not a folder);
# - every command it shows inline (in backticks) that starts with such a program, or with one of their
#   names, or pipes `echo` into one, runs and ends well: status 0, or still running after a while for a
#   program that runs until it is interrupted (the meter, the daemon stand-in). Its input is empty, its
#   home a scratch folder of its own, its display a private Xvfb (for the lines that show windows).
# Lines that build or test (scripts/*.sh, cmake, ctest) and lines with a placeholder (<name>, ROOT,
# FILE, N) are left out; the scratch-root install block is orbpayload.readme's.
#
#   readme-commands.sh README BUILD [--no-benchmarks]   (the last where the build leaves bench/ out)
set -uo pipefail
readme="$1"
build="$(cd "$2" && pwd)"
benchmarks=yes
[ "${3:-}" != --no-benchmarks ] || benchmarks=no
scratch="$(mktemp -d)"
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export HOME="$scratch/home" TMPDIR="$scratch" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_RUNTIME_DIR="$scratch/run" HDX_LOG_RING=off
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset TONARA_AUDIO_SYSTEM TONARA_AUDIO_WORLD TONARA_SETTINGS_DIR TONARA_BOOTSTRAP_DIR TONARA_SYSTEM_ROOT
failed=0

# A display of the run's own, so that what shows windows shows them there and no other display is touched.
unset DISPLAY
if command -v Xvfb >/dev/null; then
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -nolisten tcp -screen 0 1440x900x24 >"$scratch/xvfb.log" 2>&1 &
    xvfb=$!
    read -r -t 10 -u "$displayfd" number && export DISPLAY=":$number"
    exec {displayfd}<&-
fi

# Every path below build/ in the README, placeholders left out.
mapfile -t paths < <(grep -oE '(^|[^A-Za-z0-9_./-])build/[^][:space:]`"(),;]+' "$readme" | sed -E 's#^[^b]*##; s#[.:]+$##' \
    | grep -v -e '<' -e '/$' | sort -u)
programs=()
for path in "${paths[@]}"; do
    file="$build/${path#build/}"
    case "$path" in
    build/bench/*) [ "$benchmarks" = yes ] || continue ;;
    esac
    case "$path" in
    *.so | *.dwo) [ -f "$file" ] || { echo "FAIL the README names $path, which the build has not made"; failed=1; } ;;
    *)
        if [ -f "$file" ] && [ -x "$file" ]; then
            programs+=("$file")
        else
            echo "FAIL the README names $path as a program, and it is $( [ -d "$file" ] && echo "a folder" || echo "not there")"
            failed=1
        fi
        ;;
    esac
done
[ "${#paths[@]}" -gt 0 ] || { echo "FAIL no build/ paths in $readme"; exit 1; }

# Programs named by their names alone run as the README's paths for them.
tools="$scratch/tools"
mkdir "$tools"
for program in "${programs[@]}"; do
    ln -sf "$program" "$tools/$(basename "$program")"
done
export PATH="$tools:$PATH"

# The inline commands: a span that starts with build/, a program's name or "echo '…' |".
mapfile -t commands < <(grep -oE '`[^`]+`' "$readme" | sed -E 's/^`|`$//g' | while IFS= read -r span; do
    first="${span%% *}"
    [ "$first" != "$span" ] || [[ "$span" == build/* ]] || continue
    [[ "$span" == *'<'* || "$span" =~ (^|[[:space:]])(ROOT|FILE|N)([[:space:]]|$) ]] && continue
    if [[ "$first" == build/* ]] || [ -e "$tools/$first" ] || [[ "$span" == "echo '"*"|"* ]]; then
        [[ "$first" == *.so || "$first" == *.dwo || "$first" == */ ]] || printf '%s\n' "$span"
    fi
done | sort -u)
for line in "${commands[@]}"; do
    # A program's path alone, with no arguments, was checked above.
    [[ "$line" == *" "* ]] || continue
    # What the README starts in the background runs in the foreground here, so that the time limit ends it.
    command="$(printf '%s' "$line" | sed -e "s#\\(^\\|[ |]\\)build/#\\1$build/#g" -e 's/[[:space:]]*&$//')"
    ( cd "$scratch" && timeout -s INT -k 10 10 sh -c "$command" </dev/null >"$scratch/out" 2>&1 )
    status=$?
    if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
        echo "ok   $line"
    else
        echo "FAIL $line: status $status"
        sed 's/^/    /' "$scratch/out" | head -20
        failed=1
    fi
done
[ "${#commands[@]}" -gt 0 ] || { echo "FAIL no commands found in $readme"; exit 1; }
exit "$failed"
