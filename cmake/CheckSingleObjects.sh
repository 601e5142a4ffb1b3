#!/usr/bin/env bash
# CheckSingleObjects.sh BUILD_DIR: fails when one program of the build would hold two
# copies of an object with static storage, that is, when two of the files it loads
# (the program and the project's shared libraries it needs) both define the same
# named object: a global, a class's static member, or a function's static (a
# process-wide slot, a shared instance). That happens when one library's objects go
# into a program and also into a library it loads, or into two libraries. Objects the
# dynamic linker makes one (vague linkage, inline functions' statics) are not counted,
# nor those of anonymous namespaces, whose names every file shares, nor a file's
# own constants (read-only, internal linkage: clang keeps some a g++ build folds
# away) and clang's tables of a coroutine's resume and destroy functions
# (".resumers"), which each file keeps for its own copy and which hold no state.
set -euo pipefail
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The programs and libraries of the build (not the archives that self-contained
# programs link).
find "$build" -type f \( -name '*.so' -o -perm -u+x \) ! -path '*/CMakeFiles/*' -print0 |
    while IFS= read -r -d '' file; do
        [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = "177ELF" ] && printf '%s\n' "$file"
    done | sort > "$work/files"

# One line per object a file defines: name and file. nm's B, D and R are global
# data, b, d and r a file's own (a function's static among them). A program's copy
# of a library's global, which the linker makes for the program's direct reads
# (a copy relocation), is the one object the library then uses too: not counted.
# Files are read side by side: one after the other, this test took minutes.
objects_of() { # number file
    local copied
    copied="$(readelf --wide --relocs "$2" 2>/dev/null | awk '$3 == "R_X86_64_COPY" { sub(/@.*/, "", $5); print $5 }' | sort -u)"
    nm --defined-only "$2" 2>/dev/null |
        awk -v f="$1" '$2 ~ /^[BbDdRr]$/ && $3 ~ /^_Z/ && $3 !~ /_GLOBAL__N_/ && $3 !~ /\.resumers$/ && !($2 == "r" && $3 ~ /^_ZL/) { print $3, f }' |
        awk -v copied="$copied" 'BEGIN { n = split(copied, c, "\n"); for (i = 1; i <= n; i++) skip[c[i]] = 1 } !($1 in skip)'
}
export -f objects_of
jobs="$(nproc)"
awk '{ print NR, $0 }' "$work/files" | xargs -P "$jobs" -L 1 bash -c 'objects_of "$@" > "'"$work"'/objects.$1"' _
cat "$work"/objects.* | sort -u > "$work/objects"

# Names defined in more than one file, the only ones that can be doubled.
awk '{ count[$1]++ } END { for (name in count) if (count[name] > 1) print name }' "$work/objects" | sort > "$work/candidates"
if [ ! -s "$work/candidates" ]; then
    echo "no object is defined in two files of the build"
    exit 0
fi
join "$work/candidates" "$work/objects" > "$work/doubled"

# Each program, side by side: the program and the libraries of the build it loads,
# by their numbers, and the names more than one of them defines.
check_program() { # number file
    local loaded twice
    loaded="$1 $(ldd "$2" 2>/dev/null | awk -v b="$build/" 'index($3, b) == 1 { print $3 }' |
        awk 'NR == FNR { index_of[$0] = NR; next } ($0 in index_of) { print index_of[$0] }' "$work/files" - | tr '\n' ' ')"
    twice="$(awk -v loaded="$loaded" 'BEGIN { n = split(loaded, l, " "); for (i = 1; i <= n; i++) mine[l[i]] = 1 }
        ($2 in mine) { count[$1]++ } END { for (name in count) if (count[name] > 1) print name }' "$work/doubled")"
    if [ -n "$twice" ]; then
        echo "${2#"$build"/} loads more than one copy of:"
        printf '%s\n' "$twice" | head -5 | c++filt | sed 's/^/  /'
    fi
}
export -f check_program
export build work
awk '{ print NR, $0 }' "$work/files" | while read -r number file; do
    if [ -x "$file" ] && [[ "$file" != *.so ]]; then echo "$number $file"; fi
done | xargs -P "$jobs" -L 1 bash -c 'check_program "$@"' _ > "$work/report"
if [ -s "$work/report" ]; then
    cat "$work/report"
    exit 1
fi
echo "every program of the build holds one copy of each object it loads"
