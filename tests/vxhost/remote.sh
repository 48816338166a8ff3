#!/usr/bin/env bash
# Runs the vxhost commands on URLs as a user would, against a folder that `vxhost share --port`
# serves (KIND ours) or that Apache httpd with mod_dav serves (KIND apache, with a Digest account
# given by --user and VXHOST_PASSWORD), and checks what they did to the folder and their exit codes.
# Usage: remote.sh ours|apache VXHOST
set -euo pipefail
kind="$1"
vxhost="$2"
tools="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)"
work="$(mktemp -d)"
chmod 755 "$work"
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill -INT "$server" 2>/dev/null || true
        timeout 10 tail --pid="$server" -f /dev/null || kill -KILL "$server" 2>/dev/null || true
    fi
    [ "$kind" = apache ] && bash "$tools/apache-dav.sh" stop "$work/apache" || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "remote ($kind): $*" >&2
    cat "$work/out" "$work/err" >&2 2>/dev/null || true
    exit 1
}

account=()
case "$kind" in
ours)
    share="$work/share"
    mkdir -p "$share"
    "$vxhost" share "$share" --port 0 >"$work/served" 2>&1 &
    server=$!
    url=""
    for _ in $(seq 100); do
        url="$(grep -o 'http://[^ ]*' "$work/served" || true)"
        [ -n "$url" ] && break
        sleep 0.1
    done
    ;;
apache)
    url="$(bash "$tools/apache-dav.sh" start "$work/apache" 0 vx 'secret word')"
    share="$work/apache/share"
    account=(--user vx)
    export VXHOST_PASSWORD='secret word'
    ;;
*) fail "unknown kind $kind" ;;
esac
[ -n "$url" ] || fail "no server"
printf 'hello\n' >"$share/a.txt"
chmod a+rw "$share/a.txt"

# expect CODE ARGS...: runs vxhost with the account and ARGS and checks its exit code.
expect() {
    local want="$1" got
    shift
    set +e
    timeout 60 "$vxhost" "${account[@]}" "$@" >"$work/out" 2>"$work/err"
    got=$?
    set -e
    [ "$got" -eq "$want" ] || fail "vxhost $*: exit code $got, expected $want"
}
says() {
    grep -qF -- "$2" "$work/$1" || fail "expected '$2' in the $1 of the last command"
}

head -c 3000000 /dev/urandom >"$work/big.bin"
expect 0 ls "$url"
says out 'a.txt'
expect 0 get "${url}a.txt" "$work/a.copy"
cmp -s "$share/a.txt" "$work/a.copy" || fail "get gave other bytes"
expect 0 put "$work/big.bin" "${url}big.bin"
says err '100%'
cmp -s "$work/big.bin" "$share/big.bin" || fail "put wrote other bytes"
expect 0 get "${url}big.bin" "$work/big.copy"
cmp -s "$work/big.bin" "$work/big.copy" || fail "get of the upload gave other bytes"
expect 0 mkdir "${url}docs"
[ -d "$share/docs" ] || fail "mkdir made no folder"
expect 0 cp "${url}a.txt" "${url}docs/b.txt"
expect 0 mv "${url}docs/b.txt" "${url}docs/c%20d.txt"
[ -f "$share/docs/c d.txt" ] && [ ! -e "$share/docs/b.txt" ] || fail "cp and mv left the wrong files"
expect 0 ls "${url}docs" -R
says out 'c d.txt'
expect 0 propset "${url}a.txt" colour blue
expect 0 propget "${url}a.txt"
says out 'colour = blue'
expect 0 rm "${url}docs"
[ ! -e "$share/docs" ] || fail "rm left the folder"

# Failures with their exit codes: not found, exists, usage.
expect 3 get "${url}missing.txt" "$work/missing"
[ ! -e "$work/missing" ] || fail "a failed get left a file"
expect 4 mkdir "${url}"
expect 2 cp "${url}a.txt" "http://127.0.0.1:1/elsewhere/x"
expect 2 ls
if [ "$kind" = apache ]; then
    # Refused credentials, and none at all: access denied.
    VXHOST_PASSWORD=wrong expect 5 ls "$url"
    saved=("${account[@]}")
    account=()
    expect 5 ls "$url"
    account=("${saved[@]}")
fi
# Nothing listens on port 1: unreachable.
account=()
expect 7 ls "http://127.0.0.1:1/"
echo "remote ($kind): ok"
