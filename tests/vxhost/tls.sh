#!/usr/bin/env bash
# `vxhost share --encrypt` in one process, the commands in others: the share is served over TLS
# only, reached by device id with its certificate pinned by that id, and another device that
# answers for the id with another key is refused.
set -euo pipefail
vxhost=("$@")
work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill -KILL "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/share" "$work/local" "$work/home"
printf 'secret\n' >"$work/share/a.txt"
# The clients' trusted certificates go to ~/.vxcore: a home of the test's own.
export HOME="$work/home"
id="tls-share-$$"

script=tls
logs="server.out server.err"
# shellcheck source=tests/vxhost/lib.sh
source "$(dirname "$0")/lib.sh"

expect 2 share "$work/share" --encrypt ls /
says err "--encrypt needs --port"

start_share "$work/share" --port 0 --id "$id" --encrypt --keys "$work/keys"
case "$url" in https://*) ;; *) fail "the share serves at '$url', not over https" ;; esac
[ -f "$work/keys/$id/tls-key.pem" ] || fail "no key kept in the share's folder"

# Plain HTTP is refused; the same service over TLS answers, pinned by host and port.
expect 5 --timeout 10 ls "http${url#https}"
expect 0 --timeout 10 ls "$url"
says out 'a.txt'
# By device id: found by discovery, its certificate checked against what it announces and
# pinned by its id.
expect 0 --timeout 10 get vx://"$id"/a.txt "$work/local/a.txt"
cmp -s "$work/share/a.txt" "$work/local/a.txt" || fail "get gave other bytes"
printf 'sealed\n' >"$work/local/b.txt"
expect 0 --timeout 10 put "$work/local/b.txt" vx://"$id"/b.txt
cmp -s "$work/local/b.txt" "$work/share/b.txt" || fail "put did not write the share"
grep -q "^vx://$id [0-9a-f]\{64\}$" "$work/home/.vxcore/known-certificates" ||
    fail "the device is not pinned by its id"
stop_share

# The same id with another key (a device reset, or one passing itself off as the share): its
# files are refused, and nothing is written.
start_share "$work/share" --port 0 --id "$id" --encrypt --keys "$work/other-keys"
printf 'forged\n' >"$work/local/c.txt"
expect 5 --timeout 10 put "$work/local/c.txt" vx://"$id"/c.txt
says err "certificate"
[ ! -e "$work/share/c.txt" ] || fail "a refused device was written to"
stop_share
echo "tls: ok"
