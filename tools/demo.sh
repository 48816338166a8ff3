#!/usr/bin/env bash
# The main job: installs what building needs, builds what `vxhost demo` needs (the libraries and
# vxhost, optimised, nothing else) and runs it: two devices on the reference core sharing a
# folder, finding each other, registering, transferring files and sending an event, with an
# account of each step. The build shows its progress, a line per step; its whole output is kept
# in build/demo/build.log.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
echo "demo.sh: checking the packages that building needs"
bash tools/install-deps.sh build

dir=build/demo
log="$dir/build.log"
args=(-DCMAKE_BUILD_TYPE=Release -DVX_BUILD_TESTS=OFF)
command -v ninja >/dev/null && args+=(-G Ninja)
# A compiler cache, where the machine has one, makes a second build quick.
command -v ccache >/dev/null &&
    args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# A folder configured by an earlier version of this script, with another generator, starts afresh.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
fi
mkdir -p "$dir"
started=$SECONDS
echo "demo.sh: configuring the build in $dir"
if ! cmake -S . -B "$dir" "${args[@]}" >"$log" 2>&1; then
    echo "demo.sh: configuring failed; the end of $log:" >&2
    tail -n 60 "$log" >&2
    exit 1
fi
echo "demo.sh: building vxhost and the libraries it runs on ($(nproc) jobs at a time)"
# Each compiled file is shown as it finishes ("[done/all] file"); the log keeps everything.
set +e
cmake --build "$dir" -j "$(nproc)" --target vxhost 2>&1 | tee -a "$log" |
    sed -u -nE -e 's#^\[([0-9]+/[0-9]+)\] Building [A-Z]+ object (.*/)?CMakeFiles/[^/]+\.dir/(.*)\.o$#  [\1] compiling \2\3#p' \
        -e 's#^\[([0-9]+/[0-9]+)\] Linking [A-Z]+ [a-z ]+ (.*)$#  [\1] linking \2#p'
rc=${PIPESTATUS[0]}
set -e
if [ "$rc" -ne 0 ]; then
    echo "demo.sh: the build failed; the end of $log:" >&2
    tail -n 60 "$log" >&2
    exit 1
fi
echo "demo.sh: built in $((SECONDS - started)) s; running vxhost demo"
echo
"$dir/bin/vxhost" demo
