#!/usr/bin/env bash
# Builds and runs every test in every configuration, one build folder each under build/:
#   main     x86-64, warnings as errors
#   asan     AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer, no recovery (clang 14)
#   tsan     ThreadSanitizer (clang 14)
#   m32      32-bit x86 (stdcall live), tests run under qemu-i386
#   release  optimised build as it ships: every test, the export check, each benchmark run briefly
#   windows  Windows x86-64 DLLs cross-built with mingw-w64, tests run under Wine
#   win32    Windows 32-bit x86 DLLs cross-built with mingw-w64: built, exports checked, not run
#   fuzz     the libFuzzer targets (clang 14, AddressSanitizer + UBSan), each run for 60 s from
#            its seed corpus: hostkit_fuzz (tests/hostkit/fuzz/corpus), webdav_request_fuzz and
#            webdav_xml_fuzz (tests/webdav/fuzz/request-corpus, xml-corpus), discovery_fuzz
#            (tests/discovery/fuzz/corpus), one per core side by side; a finding fails, and
#            its input is left in build/ci-fuzz as <target>-crash-* (replay:
#            build/ci-fuzz/bin/<target> FILE)
# Usage: tools/test.sh [CONFIG...]   (all eight, in this order, when none is named)
# Installs missing Debian packages first. Stops at the first failure. Ends with a summary and a
# table of each configuration's build and test time, so that a change sees what it costs.
#
# The sanitizer configurations build with clang 14, which compiles this code (Asio, Beast and
# GoogleTest templates) about three times faster than g++ with the same sanitizers; main, release
# and m32 build with g++, so both compilers' warnings are errors.
#
# Builds use Ninja, and ccache where it is installed (tools/install-deps.sh test installs it). The
# cache lives outside the clone (ccache's own folder, or $CCACHE_DIR) and paths are taken relative
# to the clone, so a fresh clone in another folder hits what an earlier one compiled. VX_CCACHE=0
# builds without it, as on a machine with no warm cache.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
root="$(pwd)"
jobs="$(nproc)"
all=(main asan tsan m32 release windows win32 fuzz)
configs=("$@")
[ ${#configs[@]} -eq 0 ] && configs=("${all[@]}")
for c in "${configs[@]}"; do
    [[ " ${all[*]} " == *" $c "* ]] || { echo "test.sh: unknown configuration '$c' (${all[*]})" >&2; exit 2; }
done

bash tools/install-deps.sh test

# Any sanitizer report ends the test process with a failure.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:print_stacktrace=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
if [ "${VX_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
    export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
fi

summary=()
# One line per configuration that finished: its build, test and total seconds, and what ran.
table=()
started_all=$SECONDS

finish() {
    echo
    echo "== summary"
    for line in "${summary[@]}"; do
        echo "   $line"
    done
    echo
    printf '   %-13s %7s %7s %7s  %s\n' configuration build test total ran
    for row in "${table[@]}"; do
        echo "   $row"
    done
    printf '   %-13s %7s %7s %6ss\n' all '' '' "$((SECONDS - started_all))"
}

# row NAME BUILD_S TEST_S WHAT: a line of the table.
row() {
    table+=("$(printf '%-13s %6ss %6ss %6ss  %s' "$1" "$2" "$3" "$(($2 + $3))" "$4")")
}

# Runs one step of a configuration; a failure shows the end of its log and stops everything.
step() {
    local name="$1" what="$2" log="$3"
    shift 3
    echo "-- $name: $what"
    if ! "$@" >"$log" 2>&1; then
        echo "!! $name: $what failed; from $log:"
        # The first errors with their context, else the end of the log.
        if grep -qE 'error:|CMake Error|undefined reference' "$log"; then
            grep -E -B3 -A12 'error:|CMake Error|undefined reference' "$log" | head -n 150
        else
            tail -n 80 "$log"
        fi
        summary+=("$name: FAILED at $what")
        finish
        exit 1
    fi
}

# fuzz DIR: builds the fuzz targets, then runs each for 60 s from its seeds, $jobs at a time.
fuzz() {
    local dir="$1" name=fuzz
    # libFuzzer grows a working corpus for each target in the build folder and reads the committed
    # seeds beside it.
    local targets=(hostkit_fuzz:tests/hostkit/fuzz/corpus
        webdav_request_fuzz:tests/webdav/fuzz/request-corpus
        webdav_xml_fuzz:tests/webdav/fuzz/xml-corpus
        discovery_fuzz:tests/discovery/fuzz/corpus)
    step "$name" configure "$dir/configure.log" env "${compilers[@]}" \
        cmake -S . -B "$dir" "${generator[@]}" "${launcher[@]}" -DVX_WERROR=ON -DVX_BUILD_FUZZ=ON \
        -DVX_BUILD_TESTS=OFF -DVX_SANITIZE=address
    step "$name" build "$dir/build.log" cmake --build "$dir" -j "$jobs" --target \
        "${targets[@]%%:*}"
    build_s=$((SECONDS - started))
    echo "-- $name: ${#targets[@]} targets for 60 s each, $jobs at a time"
    local pids=() names=() runs=() failed=()
    local entry target seeds corpus i
    for entry in "${targets[@]}"; do
        target="${entry%%:*}"
        seeds="${entry#*:}"
        corpus="$dir/corpus-$target"
        # The host kit target's working corpus kept its older name.
        [ "$target" = hostkit_fuzz ] && corpus="$dir/corpus"
        mkdir -p "$corpus"
        # One target per core: wait for a place before starting the next.
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
            wait -n || true
        done
        "$dir/bin/$target" -max_total_time=60 -timeout=30 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$dir/$target-" "$corpus" "$seeds" \
            >"$dir/$target.log" 2>&1 &
        pids+=($!)
        names+=("$target")
    done
    for i in "${!pids[@]}"; do
        target="${names[$i]}"
        if ! wait "${pids[$i]}"; then
            failed+=("$target")
            echo "!! $name: $target failed; from $dir/$target.log:"
            tail -n 80 "$dir/$target.log"
        fi
        runs+=("$target $(grep -oE 'Done [0-9]+ runs' "$dir/$target.log" | grep -oE '[0-9]+' ||
            echo '?') runs")
    done
    if [ ${#failed[@]} -ne 0 ]; then
        summary+=("$name: FAILED at ${failed[*]}")
        finish
        exit 1
    fi
    test_s=$((SECONDS - started - build_s))
    summary+=("$name: passed, $(IFS=,; echo "${runs[*]}" | sed 's/,/, /g'), $((SECONDS - started)) s")
    row "$name" "$build_s" "$test_s" "${#targets[@]} targets, 60 s each"
}

for name in "${configs[@]}"; do
    dir="build/ci-$name"
    cmake_args=(-DVX_WERROR=ON "${generator[@]}" "${launcher[@]}")
    compilers=()
    case "$name" in
    main) ;;
    asan)
        compilers=(CC=clang-14 CXX=clang++-14)
        cmake_args+=(-DVX_SANITIZE=address)
        ;;
    tsan)
        compilers=(CC=clang-14 CXX=clang++-14)
        cmake_args+=(-DVX_SANITIZE=thread)
        ;;
    m32) cmake_args+=(-DVX_M32=ON) ;;
    release)
        # Everything built optimised, as the library ships (the optimiser's warnings are errors
        # too); the export check runs among the tests, and each benchmark for a moment so that
        # none rots.
        cmake_args+=(-DCMAKE_BUILD_TYPE=Release -DVX_BUILD_BENCH=ON)
        ;;
    fuzz) compilers=(CC=clang-14 CXX=clang++-14) ;;
    windows) cmake_args+=(--toolchain cmake/mingw-w64-x86_64.cmake) ;;
    win32) cmake_args+=(--toolchain cmake/mingw-w64-i686.cmake) ;;
    esac
    started=$SECONDS
    echo "== $name ($dir)"
    # A folder configured with another generator or compiler (by an earlier version of this
    # script) is started afresh.
    if [ -f "$dir/CMakeCache.txt" ]; then
        want_clang=no cached_clang=no
        [[ "${compilers[*]}" == *clang* ]] && want_clang=yes
        grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' "$dir/CMakeCache.txt" && cached_clang=yes
        if { [ ${#generator[@]} -ne 0 ] &&
            ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; } ||
            [ "$want_clang" != "$cached_clang" ]; then
            rm -rf "$dir"
        fi
    fi
    mkdir -p "$dir"
    if [ "$name" = fuzz ]; then
        fuzz "$dir"
        continue
    fi
    step "$name" configure "$dir/configure.log" env "${compilers[@]}" cmake -S . -B "$dir" \
        "${cmake_args[@]}"
    step "$name" build "$dir/build.log" cmake --build "$dir" -j "$jobs"
    build_s=$((SECONDS - started))
    echo "-- $name: test"
    set +e
    ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 900 -j "$jobs" 2>&1 |
        tee "$dir/test.log"
    rc=${PIPESTATUS[0]}
    set -e
    test_s=$((SECONDS - started - build_s))
    if [ "$rc" -ne 0 ]; then
        echo "!! $name: tests failed (output above, also in $dir/test.log)"
        summary+=("$name: FAILED at test")
        finish
        exit 1
    fi
    count="$(grep -oE 'out of [0-9]+' "$dir/test.log" | tail -n 1 | grep -oE '[0-9]+')"
    summary+=("$name: passed, $count tests, $((SECONDS - started)) s")
    row "$name" "$build_s" "$test_s" "$count tests"
done

finish
echo "test.sh: every configuration passed"
