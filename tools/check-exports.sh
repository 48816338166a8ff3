#!/usr/bin/env bash
# Checks the functions that a shared library exports against an allowed list.
# Usage: tools/check-exports.sh LIBRARY ALLOWED-LIST
#
# Fails on any exported function of the library's own that the list does not name, and on any
# name marked "present" that the library does not export; names marked "planned" and absent are
# only noted (tools/compare-exports.sh). Weak instantiations of the C++ standard library's
# templates (namespaces std and __gnu_cxx) are not the library's own: the standard headers give
# them default visibility, so they reach the dynamic symbol table whatever the library's
# visibility settings, and they are left out. Everything else counts, so a hidden-visibility slip
# in the library fails here. Windows DLLs are checked by tools/check-pe-exports.sh.
set -euo pipefail

here="$(dirname "${BASH_SOURCE[0]}")"
lib="$1"
list="$2"
for tool in nm c++filt; do
    command -v "$tool" >/dev/null || { echo "check-exports: $tool not found" >&2; exit 2; }
done
[ -f "$lib" ] || { echo "check-exports: no library at $lib" >&2; exit 2; }
[ -f "$list" ] || { echo "check-exports: no list at $list" >&2; exit 2; }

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
printf '%s\n' "${functions[@]}" | bash "$here/compare-exports.sh" "$list" || status=$?
case $status in
0) echo "check-exports: $(basename "$lib") exports only the allowed functions" ;;
1) echo "check-exports: $(basename "$lib") does not match $list" >&2 ;;
esac
exit $status
