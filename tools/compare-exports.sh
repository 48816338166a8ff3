#!/usr/bin/env bash
# Compares the functions that a library exports with an allowed list: the part of the export
# checks that every platform shares. Usage: tools/compare-exports.sh ALLOWED-LIST < SIGNATURES
#
# Reads the library's own exported functions on standard input, one demangled signature a line
# (the caller has already left out what is not the library's own). Fails on any signature that
# the list does not name, and on any name marked "present" that no signature matches; names
# marked "planned" and absent are only noted. A signature matches a name when it begins with the
# name followed by "(".
set -euo pipefail

list="$1"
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

status=0
seen=()
while IFS= read -r f; do
    [ -n "$f" ] || continue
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
exit $status
