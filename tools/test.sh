#!/usr/bin/env bash
# Builds and runs every test in every configuration, one build folder each under build/:
#   main     x86-64, warnings as errors
#   asan     AddressSanitizer + LeakSanitizer + UndefinedBehaviorSanitizer, no recovery
#   tsan     ThreadSanitizer
#   m32      32-bit x86 (stdcall live), tests run under qemu-i386
#   release  optimised build as it ships: every test, the export check, each benchmark run briefly
#   windows  Windows x86-64 DLLs cross-built with mingw-w64, tests run under Wine
#   win32    Windows 32-bit x86 DLLs cross-built with mingw-w64: built, exports checked, not run
#   fuzz     the libFuzzer targets (clang 14, AddressSanitizer + UBSan), each run for 60 s from
#            its seed corpus: hostkit_fuzz (tests/hostkit/fuzz/corpus), webdav_request_fuzz and
#            webdav_xml_fuzz (tests/webdav/fuzz/request-corpus, xml-corpus), discovery_fuzz
#            (tests/discovery/fuzz/corpus); a finding fails, and
#            its input is left in build/ci-fuzz as <target>-crash-* (replay:
#            build/ci-fuzz/bin/<target> FILE)
# Usage: tools/test.sh [CONFIG...]   (all eight, in this order, when none is named)
# Installs missing Debian packages first. Stops at the first failure; prints a summary.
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

summary=()
started_all=$SECONDS

finish() {
    echo
    echo "== summary"
    for line in "${summary[@]}"; do
        echo "   $line"
    done
    echo "   total $((SECONDS - started_all)) s"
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

for name in "${configs[@]}"; do
    dir="build/ci-$name"
    cmake_args=(-DVX_WERROR=ON)
    case "$name" in
    main) ;;
    asan) cmake_args+=(-DVX_SANITIZE=address) ;;
    tsan) cmake_args+=(-DVX_SANITIZE=thread) ;;
    m32) cmake_args+=(-DVX_M32=ON) ;;
    release)
        # Everything built optimised, as the library ships (the optimiser's warnings are errors
        # too); the export check runs among the tests, and each benchmark for a moment so that
        # none rots.
        cmake_args+=(-DCMAKE_BUILD_TYPE=Release -DVX_BUILD_BENCH=ON)
        ;;
    windows) cmake_args+=(--toolchain cmake/mingw-w64-x86_64.cmake) ;;
    win32) cmake_args+=(--toolchain cmake/mingw-w64-i686.cmake) ;;
    esac
    started=$SECONDS
    echo "== $name ($dir)"
    mkdir -p "$dir"
    if [ "$name" = fuzz ]; then
        # Only the fuzz targets are built; libFuzzer grows a working corpus for each in the build
        # folder and reads the committed seeds beside it.
        targets=(hostkit_fuzz:tests/hostkit/fuzz/corpus
            webdav_request_fuzz:tests/webdav/fuzz/request-corpus
            webdav_xml_fuzz:tests/webdav/fuzz/xml-corpus
            discovery_fuzz:tests/discovery/fuzz/corpus)
        step "$name" configure "$dir/configure.log" env CC=clang-14 CXX=clang++-14 \
            cmake -S . -B "$dir" -DVX_WERROR=ON -DVX_BUILD_FUZZ=ON -DVX_BUILD_TESTS=OFF \
            -DVX_SANITIZE=address
        step "$name" build "$dir/build.log" cmake --build "$dir" -j "$jobs" --target \
            "${targets[@]%%:*}"
        runs=()
        for entry in "${targets[@]}"; do
            target="${entry%%:*}"
            seeds="${entry#*:}"
            corpus="$dir/corpus-$target"
            # The host kit target's working corpus kept its older name.
            [ "$target" = hostkit_fuzz ] && corpus="$dir/corpus"
            mkdir -p "$corpus"
            step "$name" "$target (60 s)" "$dir/$target.log" "$dir/bin/$target" \
                -max_total_time=60 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
                -artifact_prefix="$dir/$target-" "$corpus" "$seeds"
            runs+=("$target $(grep -oE 'Done [0-9]+ runs' "$dir/$target.log" | grep -oE '[0-9]+' ||
                echo '?') runs")
        done
        summary+=("$name: passed, $(IFS=,; echo "${runs[*]}" | sed 's/,/, /g'), $((SECONDS - started)) s")
        continue
    fi
    step "$name" configure "$dir/configure.log" cmake -S . -B "$dir" "${cmake_args[@]}"
    step "$name" build "$dir/build.log" cmake --build "$dir" -j "$jobs"
    echo "-- $name: test"
    set +e
    ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 900 -j "$jobs" 2>&1 |
        tee "$dir/test.log"
    rc=${PIPESTATUS[0]}
    set -e
    if [ "$rc" -ne 0 ]; then
        echo "!! $name: tests failed (output above, also in $dir/test.log)"
        summary+=("$name: FAILED at test")
        finish
        exit 1
    fi
    count="$(grep -oE 'out of [0-9]+' "$dir/test.log" | tail -n 1 | grep -oE '[0-9]+')"
    summary+=("$name: passed, $count tests, $((SECONDS - started)) s")
done

finish
echo "test.sh: every configuration passed"
