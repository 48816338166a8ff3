#!/usr/bin/env bash
# Checks the functions that a shared library exports against an allowed list.
# Usage: tools/check-exports.sh LIBRARY ALLOWED-LIST
#
# Fails on any exported function of the library's own that the list does not name, and on any
# name marked "present" that the library does not export; names marked "planned" and absent are
# only noted. Weak instantiations of the C++ standard library's templates (namespaces std and
# __gnu_cxx) are not the library's own: the standard headers give them default visibility, so
# they reach the dynamic symbol table whatever the library's visibility settings, and they are
# left out. Everything else counts, so a hidden-visibility slip in the library fails here.
set -euo pipefail

lib="$1"
list="$2"
for tool in nm c++filt; do
    command -v "$tool" >/dev/null || { echo "check-exports: $tool not found" >&2; exit 2; }
done
[ -f "$lib" ] || { echo "check-exports: no library at $lib" >&2; exit 2; }
[ -f "$list" ] || { echo "check-exports: no list at $list" >&2; exit 2; }

# Allowed names and their states, comments and blank lines dropped.
names=()
states=()
while read -r name state rest; do
    case "$name" in '' | '#'*) continue ;; esac
    if [ -n "${rest:-}" ] || { [ "$state" != present ] && [ "$state" != planned ]; }; then
        echo "check-exports: bad line in $list: $name $state ${rest:-}" >&2
        exit 2
    fi
    names+=("$name")
    states+=("$state")
done <"$list"

# Defined dynamic symbols that are functions: T (text), W (weak), i (indirect function).
# The mangled name tells the namespace exactly: _ZSt/_ZNSt (with qualifiers), the std
# abbreviations Sa Sb Ss Si So Sd, and __gnu_cxx.
std_prefix='^_Z(N[rVKRO]*)?(St|Sa|Sb|Ss|Si|So|Sd|9__gnu_cxx)'
functions=()
while read -r mangled type _; do
    case "$type" in T | W | i) ;; *) continue ;; esac
    if [ "$type" = W ] && [[ "$mangled" =~ $std_prefix ]]; then
        continue
    fi
    functions+=("$(printf '%s\n' "$mangled" | c++filt)")
done < <(nm -D --defined-only --format=posix "$lib")

status=0
seen=()
for f in "${functions[@]}"; do
    match=""
    for i in "${!names[@]}"; do
        if [[ "$f" == "${names[$i]}("* ]]; then
            match="$i"
            break
        fi
    done
    if [ -z "$match" ]; then
        echo "unexpected export: $f"
        status=1
    else
        echo "allowed export: $f"
        seen+=("$match")
    fi
done

for i in "${!names[@]}"; do
    found=0
    for s in "${seen[@]}"; do
        [ "$s" = "$i" ] && found=1
    done
    [ $found -eq 1 ] && continue
    if [ "${states[$i]}" = present ]; then
        echo "missing export: ${names[$i]}"
        status=1
    else
        echo "note: ${names[$i]} is planned and not exported yet"
    fi
done

if [ $status -eq 0 ]; then
    echo "check-exports: $(basename "$lib") exports only the allowed functions"
else
    echo "check-exports: $(basename "$lib") does not match $list" >&2
fi
exit $status
