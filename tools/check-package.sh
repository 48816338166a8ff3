#!/usr/bin/env bash
# Installs a build into a fresh prefix and builds hosts against the installed package alone, as a
# host developer would: examples/package with find_package(VXCoreInterop), and the same program
# with pkg-config and the compiler directly. Runs both.
# Usage: tools/check-package.sh BUILD-DIR
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# CMake: the package's targets bring the headers, the runtime and the reference core.
cmake -S "$root/examples/package" -B "$work/cmake-host" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release >"$work/configure.log"
cmake --build "$work/cmake-host" >"$work/build.log"
"$work/cmake-host/first_host"
mkdir -p "$work/folder/photos"
printf 'hello\n' >"$work/folder/hello.txt"
"$work/cmake-host/share_folder" "$work/folder" hello.txt
cmp -s "$work/folder/hello.txt" "$work/folder/hello.txt.copy"

# pkg-config: the same program, compiled as C++17 with warnings as errors.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
"${CXX:-c++}" -std=c++17 -Wall -Wextra -Werror $(pkg-config --cflags vxcoreinterop) \
    "$root/examples/package/FirstHost.cpp" -o "$work/pc-host" $(pkg-config --libs vxcoreinterop)
"$work/pc-host"

# Nothing of the library's insides is installed for hosts to include.
if find "$prefix/include" -path '*/runtime/*' -o -path '*/core/*' -o -path '*/refcore/*' | grep -q .; then
    echo "check-package: the installed headers reach the library's insides" >&2
    exit 1
fi
echo "check-package: the installed package builds and runs hosts with CMake and pkg-config"
