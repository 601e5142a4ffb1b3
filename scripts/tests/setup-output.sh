#!/usr/bin/env bash
# scripts/setup.sh with stand-ins for dpkg-query (nothing installed), apt-get and sudo: a first run that installs
# writes only its own lines, none of apt's; a failed install shows apt's lines and fails.
set -euo pipefail
setup="$1"
fake="$(mktemp -d)"
trap 'rm -rf "$fake"' EXIT
cat >"$fake/dpkg-query" <<'STANDIN'
#!/bin/sh
exit 1
STANDIN
cat >"$fake/apt-get" <<'STANDIN'
#!/bin/sh
echo "Reading package lists..."
echo "debconf: delaying package configuration, since apt-utils is not installed" >&2
[ "$1" = install ] && [ -n "${APT_FAILS:-}" ] && { echo "E: Unable to locate package" >&2; exit 100; }
exit 0
STANDIN
printf '#!/bin/sh\nexec "$@"\n' >"$fake/sudo"
chmod +x "$fake"/*

failed=0
errors="$(PATH="$fake:$PATH" "$setup" 2>&1 >/dev/null)" || { echo "a first run failed: $errors"; failed=1; }
if [ -n "$errors" ]; then
    echo "a first run wrote to standard error:"; echo "$errors"; failed=1
fi
output="$(PATH="$fake:$PATH" "$setup" 2>/dev/null)"
if grep -q "Reading package lists" <<<"$output"; then
    echo "apt's lines reached standard output:"; echo "$output"; failed=1
fi
status=0
errors="$(APT_FAILS=1 PATH="$fake:$PATH" "$setup" 2>&1 >/dev/null)" || status=$?
if [ "$status" -eq 0 ] || ! grep -q "E: Unable to locate package" <<<"$errors" || ! grep -q "installing the packages failed" <<<"$errors"; then
    echo "a failed install (exit $status) did not show apt's lines:"; echo "$errors"; failed=1
fi
exit "$failed"
