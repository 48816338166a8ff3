#!/usr/bin/env bash
# Interop with standard WebDAV clients: shares a temporary folder with webdav_serve on a loopback
# port, runs litmus suites and a curl script against it, and fails on any failed test.
# Usage: interop.sh WEBDAV_SERVE litmus SUITE... | interop.sh WEBDAV_SERVE curl
set -euo pipefail

serve="$1"
what="$2"
shift 2
work="$(mktemp -d)"
trap 'exec 3>&- 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/share"

# The server ends when we close its input (fd 3) or after 300 s, whichever comes first.
mkfifo "$work/in"
"$serve" "$work/share" 300 <"$work/in" >"$work/url" 2>"$work/serve.log" &
exec 3>"$work/in"
for _ in $(seq 100); do
    [ -s "$work/url" ] && break
    sleep 0.1
done
url="$(head -n1 "$work/url")"
[ -n "$url" ] || { echo "webdav_serve did not start:"; cat "$work/serve.log"; exit 1; }
echo "serving $url"

case "$what" in
litmus)
    status=0
    TESTS="$*" timeout 240 litmus "$url" >"$work/litmus.log" 2>&1 || status=$?
    cat "$work/litmus.log"
    grep -E "^<- summary" "$work/litmus.log" || true
    exit $status
    ;;
curl)
    c() { curl -sS --max-time 20 -o "$work/out" -w '%{http_code}' "$@"; }
    expect() {
        local want="$1" got
        shift
        got="$(c "$@")"
        if [ "$got" != "$want" ]; then
            echo "FAIL: curl $* answered $got, expected $want"
            cat "$work/out"
            exit 1
        fi
        echo "ok $want: curl $*"
    }
    head -c 300000 /dev/urandom >"$work/big.bin"
    expect 201 -X MKCOL "${url}docs/"
    expect 201 -T "$work/big.bin" "${url}docs/big.bin"
    # Refused before the body: the client that waits for 100 Continue gets the answer at once.
    expect 409 -T "$work/big.bin" -H 'Expect: 100-continue' "${url}nowhere/big.bin"
    expect 200 "${url}docs/big.bin"
    cmp "$work/out" "$work/big.bin"
    expect 206 -r 1000-1999 "${url}docs/big.bin"
    [ "$(stat -c %s "$work/out")" = 1000 ] || { echo "FAIL: range length"; exit 1; }
    cmp <(tail -c +1001 "$work/big.bin" | head -c 1000) "$work/out"
    expect 207 -X PROPFIND -H 'Depth: 1' "${url}docs/"
    grep -q 'big.bin' "$work/out"
    expect 200 "${url}docs/"
    grep -q 'big.bin">big.bin</a>' "$work/out"
    expect 207 -X PROPPATCH -H 'Content-Type: application/xml' --data \
        '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:Z="urn:z"><D:set><D:prop><Z:colour>blue</Z:colour></D:prop></D:set></D:propertyupdate>' \
        "${url}docs/big.bin"
    expect 207 -X PROPFIND -H 'Depth: 0' --data \
        '<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><colour xmlns="urn:z"/></D:prop></D:propfind>' \
        "${url}docs/big.bin"
    grep -q 'blue' "$work/out"
    expect 201 -X MOVE -H "Destination: ${url}docs/moved.bin" "${url}docs/big.bin"
    expect 404 "${url}docs/big.bin"
    grep -q '<vx:code>2</vx:code>' "$work/out"
    expect 201 -X COPY -H "Destination: ${url}copy/" "${url}docs/"
    expect 200 "${url}copy/moved.bin"
    cmp "$work/out" "$work/big.bin"
    expect 204 -X DELETE "${url}docs/"
    expect 404 -X DELETE "${url}docs/"
    echo "curl script: every step passed"
    ;;
*)
    echo "interop.sh: unknown client '$what'" >&2
    exit 2
    ;;
esac
