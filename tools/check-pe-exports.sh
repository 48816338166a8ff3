#!/usr/bin/env bash
# Checks what a Windows DLL exports against the allowed list that the ELF check uses.
# Usage: tools/check-pe-exports.sh DLL ALLOWED-LIST [OBJDUMP]
#
# Reads the DLL's export table (OBJDUMP -p; a mingw-w64 objdump reads 32- and 64-bit DLLs).
# A DLL exports only what its code marks for export, so every exported name counts: functions,
# and data such as a virtual table or type information, which the list never allows. Fails on:
#   - a name with a calling-convention decoration ("@" and the argument bytes of stdcall,
#     fastcall's leading "@"): the exported functions are cdecl;
#   - an entry exported by ordinal only, with no name;
#   - any exported function that the list does not name, and any name marked "present" that the
#     DLL does not export (tools/compare-exports.sh); "planned" names that are absent are noted.
set -euo pipefail

here="$(dirname "${BASH_SOURCE[0]}")"
dll="$1"
list="$2"
objdump="${3:-x86_64-w64-mingw32-objdump}"
for tool in "$objdump" c++filt; do
    command -v "$tool" >/dev/null || { echo "check-pe-exports: $tool not found" >&2; exit 2; }
done
[ -f "$dll" ] || { echo "check-pe-exports: no DLL at $dll" >&2; exit 2; }
[ -f "$list" ] || { echo "check-pe-exports: no list at $list" >&2; exit 2; }

dump="$("$objdump" -p "$dll")"
# Entries of the export address table ("[   0] +base[   1] 1509 Export RVA"), and the names of
# the name pointer table ("[   0] _Z4Makev"), which follows its own heading up to a blank line.
entries="$(grep -cE '^[[:space:]]*\[ *[0-9]+\] \+base\[' <<<"$dump" || true)"
mapfile -t names < <(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/{s/^[[:space:]]*\[ *[0-9]*\] //p}' <<<"$dump")

status=0
if [ "$entries" -ne "${#names[@]}" ]; then
    echo "unnamed export: $((entries - ${#names[@]})) of $entries entries are exported by ordinal only"
    status=1
fi

functions=()
for name in "${names[@]}"; do
    if [[ "$name" == *@* ]]; then
        echo "decorated export: $name is not cdecl"
        status=1
        continue
    fi
    functions+=("$(printf '%s\n' "$name" | c++filt)")
done

compared=0
printf '%s\n' "${functions[@]}" | bash "$here/compare-exports.sh" "$list" || compared=$?
[ $compared -eq 2 ] && exit 2
[ $compared -ne 0 ] && status=1
if [ $status -eq 0 ]; then
    echo "check-pe-exports: $(basename "$dll") exports only the allowed functions, cdecl"
else
    echo "check-pe-exports: $(basename "$dll") does not match $list" >&2
fi
exit $status
