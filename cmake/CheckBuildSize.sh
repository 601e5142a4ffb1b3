#!/usr/bin/env bash
# Fails when a build folder takes more room on disk than a first build may: the README's figure,
# under 2 GB (2,000,000,000 bytes), so that a laptop holds a first build. Said in bytes and in GB,
# with the largest kinds of file, so that a failure says where the room went.
#
#   cmake/CheckBuildSize.sh BUILD-FOLDER [LIMIT-BYTES]
set -euo pipefail
build="${1:?usage: $0 BUILD-FOLDER [LIMIT-BYTES]}"
limit="${2:-2000000000}"
used="$(du -s --block-size=1 "$build" | cut -f1)"
gb() { awk -v b="$1" 'BEGIN { printf "%.2f GB", b / 1e9 }'; }
echo "$build: $used bytes on disk ($(gb "$used")), the limit $limit ($(gb "$limit"))"
if ((used > limit)); then
    echo "over the limit; by kind of file:" >&2
    find "$build" -type f -printf '%b %f\n' | awk '
        { n = $2; kind = "other" }
        n ~ /\.dwo$/ { kind = ".dwo" } n ~ /\.o$/ { kind = ".o" } n ~ /\.so(\.[0-9.]+)?$/ { kind = ".so" }
        n ~ /\.a$/ { kind = ".a" } n !~ /\./ { kind = "no extension (programs)" }
        { bytes[kind] += $1 * 512 }
        END { for (k in bytes) printf "  %-26s %8.2f GB\n", k, bytes[k] / 1e9 }' | sort -k2 -rn >&2
    exit 1
fi
