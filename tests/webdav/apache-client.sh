#!/usr/bin/env bash
# Runs the core's DAV client tests against Apache httpd with mod_dav and Digest authentication on
# a free loopback port; the server is stopped however the tests end.
# Usage: apache-client.sh APACHE_DAV_SH TEST_BINARY
set -euo pipefail
apache="$1"
binary="$2"
dir="$(mktemp -d)"
trap 'bash "$apache" stop "$dir"; rm -rf "$dir"' EXIT
url="$(bash "$apache" start "$dir" 0 vxuser "pass word")"
VX_APACHE_URL="$url" VX_APACHE_SHARE="$dir/share" VX_APACHE_USER=vxuser \
    VX_APACHE_PASSWORD="pass word" timeout 120 "$binary"
