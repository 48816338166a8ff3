#!/usr/bin/env bash
# Interop with standard WebDAV clients: shares a temporary folder with webdav_serve on a loopback
# port, runs litmus suites, a curl script or a cadaver script against it, and fails on any failed
# test.
# Usage: interop.sh WEBDAV_SERVE litmus SUITE... | interop.sh WEBDAV_SERVE curl|cadaver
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
    expect 207 -X PROPPATCH -H 'Content-Type: application/xml' --data \
        '<?xml version="1.0"?><D:propertyupdate xmlns:D="DAV:" xmlns:Z="urn:z"><D:remove><D:prop><Z:colour/></D:prop></D:remove></D:propertyupdate>' \
        "${url}docs/big.bin"
    grep -q '200 OK' "$work/out"
    expect 207 -X PROPFIND -H 'Depth: 0' --data \
        '<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><colour xmlns="urn:z"/></D:prop></D:propfind>' \
        "${url}docs/big.bin"
    grep -q '404 Not Found' "$work/out"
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
cadaver)
    # cadaver reads its commands from standard input (no terminal needed) and always exits 0:
    # what it printed and what reached the folder are checked instead. It runs in a HOME of its
    # own so that no ~/.cadaverrc or ~/.netrc of the machine takes part.
    mkdir "$work/home"
    printf 'uploaded by cadaver\n' >"$work/local.txt"
    cd "$work"
    HOME="$work/home" timeout 60 cadaver "$url" >"$work/cadaver.log" 2>&1 <<'COMMANDS' || true
mkcol docs
put local.txt docs/a.txt
ls docs
get docs/a.txt got.txt
move docs/a.txt docs/b.txt
propset docs/b.txt colour blue
propget docs/b.txt colour
propnames docs/b.txt
propdel docs/b.txt colour
propget docs/b.txt colour
lock docs/b.txt
unlock docs/b.txt
copy docs/b.txt docs/c.txt
delete docs/c.txt
ls docs
quit
COMMANDS
    cat "$work/cadaver.log"
    check() {
        grep -qE "$1" "$work/cadaver.log" || {
            echo "FAIL: cadaver printed no line matching '$1'"
            exit 1
        }
        echo "ok: $1"
    }
    check "^Creating .docs': succeeded"
    check "^Uploading local.txt to .*/docs/a.txt': .*succeeded"
    check '^ +a\.txt +20 '
    check "^Downloading .*/docs/a.txt' to got.txt: .*succeeded"
    check "^Moving .*/docs/a.txt' to .*/docs/b.txt': +succeeded"
    check "^Setting property on .docs/b.txt': succeeded"
    check '^Value of colour is: blue'
    check 'custom-properties/ colour'
    check "^Deleting property on .docs/b.txt': succeeded"
    check '^Could not fetch property: 404'
    check "^Locking .docs/b.txt': succeeded"
    check "^Unlocking .docs/b.txt': succeeded"
    check "^Copying .*/docs/b.txt' to .*/docs/c.txt': +succeeded"
    check "^Deleting .docs/c.txt': succeeded"
    # The last listing shows b.txt alone, and the folder holds what the commands made.
    [ "$(grep -cE '^ +b\.txt +20 ' "$work/cadaver.log")" = 1 ] || {
        echo "FAIL: the last listing"
        exit 1
    }
    if grep -qE 'failed|Could not (access|connect)' "$work/cadaver.log"; then
        echo "FAIL: cadaver reported a failure"
        exit 1
    fi
    cmp "$work/got.txt" "$work/local.txt"
    cmp "$work/share/docs/b.txt" "$work/local.txt"
    if [ -e "$work/share/docs/a.txt" ] || [ -e "$work/share/docs/c.txt" ]; then
        echo "FAIL: a.txt or c.txt is still in the folder"
        exit 1
    fi
    echo "cadaver script: every step passed"
    ;;
*)
    echo "interop.sh: unknown client '$what'" >&2
    exit 2
    ;;
esac
