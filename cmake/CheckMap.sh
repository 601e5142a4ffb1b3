#!/usr/bin/env bash
# Fails when docs/architecture.md stops being a map: over 40 KB (40,000 bytes), or a line over
# 400 characters. Detail belongs in the area's own README, one link from the map.
#
#   cmake/CheckMap.sh docs/architecture.md
set -euo pipefail
map="${1:?usage: $0 MAP}"
limit_bytes=40000
limit_line=400
bytes="$(wc -c <"$map")"
status=0
if ((bytes > limit_bytes)); then
    echo "$map: $bytes bytes, over the map's $limit_bytes: move detail into the area's README" >&2
    status=1
fi
# Characters, not bytes: a line's dashes and arrows are one each.
long="$(LC_ALL=C.UTF-8 awk -v limit="$limit_line" 'length($0) > limit { printf "  line %d: %d characters\n", NR, length($0) }' "$map")"
if [ -n "$long" ]; then
    echo "$map: lines over $limit_line characters:" >&2
    echo "$long" >&2
    status=1
fi
((status)) || echo "$map: $bytes bytes, no line over $limit_line characters"
exit "$status"
