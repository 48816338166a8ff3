#!/usr/bin/env bash
# The main job: installs what building needs, builds the library and runs `vxhost demo`: two
# devices on the reference core sharing a folder, finding each other, registering, transferring
# files and sending an event, with an account of each step.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash tools/install-deps.sh build

dir=build/demo
mkdir -p "$dir"
log="$dir/build.log"
if ! { cmake -S . -B "$dir" -DVX_BUILD_TESTS=OFF &&
    cmake --build "$dir" -j "$(nproc)" --target vxhost; } >"$log" 2>&1; then
    echo "demo.sh: the build failed; the end of $log:" >&2
    tail -n 60 "$log" >&2
    exit 1
fi
"$dir/bin/vxhost" demo
