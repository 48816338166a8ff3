#!/usr/bin/env bash
# Runs `vxhost demo` as a user would: it must exit 0, and its account must show every step done.
set -euo pipefail
vxhost=("$@")  # the program, after its emulator when there is one
out="$(mktemp)"
trap 'rm -f "$out"' EXIT

if ! "${vxhost[@]}" demo >"$out" 2>&1; then
    cat "$out"
    echo "vxhost demo failed" >&2
    exit 1
fi
cat "$out"
for expected in 'discovers the office' 'pings the office' 'registers with' 'browses' \
    'downloads the photo' 'byte-identical' 'uploads' 'copies' 'moves' 'custom property' \
    'change notifications' 'notifier event' 'demo passed'; do
    grep -q "$expected" "$out" || { echo "the account lacks: $expected" >&2; exit 1; }
done
if grep -q FAILED "$out"; then
    echo "a step failed" >&2
    exit 1
fi
