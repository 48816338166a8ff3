#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those that are missing.
# Usage: tools/install-deps.sh build|bench|test
#   build  what the library and the example host need (Boost.Beast, pugixml and OpenSSL's
#          libcrypto for the reference core's WebDAV server and client, and Avahi's client
#          headers for DNS-SD announcements; the library itself is loaded at run time), and
#          Ninja, which schedules the build
#   bench  also Google Benchmark, Python 3, Apache httpd and curl, for bench/run
#   test   also GoogleTest, the 32-bit toolchain, qemu-user, Google Benchmark, clang-format, and
#          the Windows cross-compilers (mingw-w64, posix threads) with wine64 to run their tests,
#          and clang 14 for the MSVC ABI slot check and, with its runtime libraries, the fuzz target,
#          and litmus, curl and cadaver, the WebDAV clients of the interop tests, and Apache httpd
#          (mod_dav) as the WebDAV server of the client's interop test, and iproute2 (`ip`) for
#          the test across network namespaces, and an Avahi daemon, its command-line tools and
#          a D-Bus daemon for the DNS-SD test, which runs them in a namespace of its own, and
#          ccache, the compiler cache that tools/test.sh uses
# Idempotent and quiet: when everything is there it prints nothing and touches nothing.
set -euo pipefail

profile="${1:-test}"
packages=(cmake g++ make ninja-build binutils libcli11-dev libboost-dev libpugixml-dev libssl-dev
    libavahi-client-dev)
case "$profile" in
build) ;;
bench) packages+=(libbenchmark-dev python3 apache2 curl) ;;
test)
    packages+=(gcc-multilib g++-multilib qemu-user googletest libgtest-dev libgmock-dev
        libbenchmark-dev clang-format clang-14 libclang-rt-14-dev pkg-config g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
        wine64 litmus curl cadaver apache2 iproute2 avahi-daemon avahi-utils dbus ccache)
    ;;
*)
    echo "install-deps: unknown profile '$profile' (build, bench or test)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
        as_root=(sudo)
    else
        echo "install-deps: missing ${missing[*]}, and not root to install them" >&2
        exit 1
    fi
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Packages with a daemon (apache2) would start it on every interface at install; the tests start
# their own servers on loopback instead, so no service starts while installing.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${as_root[@]}" tee "$policy" >/dev/null
    "${as_root[@]}" chmod 755 "$policy"
    trap '"${as_root[@]}" rm -f "$policy"' EXIT
fi
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
