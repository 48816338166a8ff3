#!/usr/bin/env bash
# Checks that every public header stands on its own as C++17 and reaches nothing of the library's
# insides. Usage: tools/check-api-headers.sh CXX SOURCE-ROOT [COMPILER-FLAGS...]
#
# For each api/*.h it compiles a file that includes only that header, as a host would (C++17,
# -Wall -Wextra -Wshadow -Wpedantic -Werror, without VX_BUILDING_BRIDGE), and reads the
# compiler's dependency list: the only project files allowed there are api/ headers and
# platform/CallingConvention.h, platform/Com.h and platform/RefCount.h. Headers are checked in
# parallel.
set -euo pipefail

cxx="$1"
root="$(cd "$2" && pwd)"
shift 2
extra=("$@")

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Checks one header; prints its faults and fails when it has any.
check_one() {
    local rel="$1" dir="$work/$(basename "$1" .h)" dep bad=0
    mkdir -p "$dir"
    printf '#include "%s"\n' "$rel" >"$dir/probe.cpp"
    if ! "$cxx" -std=c++17 -I"$root" -Wall -Wextra -Wshadow -Wpedantic -Werror "${extra[@]}" \
        -fsyntax-only -MD -MF "$dir/probe.d" "$dir/probe.cpp" 2>"$dir/errors"; then
        echo "$rel does not compile on its own as C++17:"
        cat "$dir/errors"
        return 1
    fi
    # One dependency a line (the rule's target dropped), then judge the files under the root.
    while read -r dep; do
        dep="$(realpath -m "$dep")"
        case "$dep" in
        "$root"/api/*.h | "$root"/platform/CallingConvention.h | "$root"/platform/Com.h | "$root"/platform/RefCount.h) ;;
        "$root"/*) echo "$rel reaches ${dep#"$root"/}" && bad=1 ;;
        esac
    done < <(sed -e '1s/^[^:]*://' -e 's/\\$//' "$dir/probe.d" | tr ' ' '\n' | grep -v '^$')
    return $bad
}

jobs_max="$(nproc)"
headers=()
for header in "$root"/api/*.h; do
    rel="api/$(basename "$header")"
    name="$(basename "$header" .h)"
    { check_one "$rel" >"$work/$name.out" 2>&1 && echo 0 >"$work/$name.rc" ||
        echo 1 >"$work/$name.rc"; } &
    headers+=("$name")
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do
        wait -n || true
    done
done

wait
status=0
for name in "${headers[@]}"; do
    cat "$work/$name.out"
    [ "$(cat "$work/$name.rc")" = 0 ] || status=1
done

if [ $status -eq 0 ]; then
    echo "check-api-headers: ${#headers[@]} public headers compile alone as C++17 and stay inside api/"
fi
exit $status
