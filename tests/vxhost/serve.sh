#!/usr/bin/env bash
# Runs `vxhost share DIR --port 0` as a user would: it prints where the folder is served, curl
# reads and writes the folder through that URL, and an interrupt ends the program with exit 0.
# The serving device says its id and name.
set -euo pipefail
vxhost=("$@")
work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill -KILL "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/share"
printf 'hello\n' >"$work/share/a.txt"

fail() {
    echo "serve: $*" >&2
    cat "$work/out" "$work/err" >&2 || true
    exit 1
}

"${vxhost[@]}" share "$work/share" --port 0 --id my-share --name 'My share' >"$work/out" \
    2>"$work/err" &
server=$!
url=""
for _ in $(seq 100); do
    url="$(grep -o 'http://[^ ]*' "$work/out" || true)"
    [ -n "$url" ] && break
    kill -0 "$server" 2>/dev/null || fail "vxhost ended before serving"
    sleep 0.1
done
[ -n "$url" ] || fail "no URL printed within 10 s"
grep -qF 'vxhost: device my-share ("My share") shares' "$work/out" || fail "no device id printed"

curl_() { curl --silent --show-error --fail --max-time 10 "$@"; }
[ "$(curl_ "${url}a.txt")" = hello ] || fail "GET did not give the file"
printf 'new\n' | curl_ -T - "${url}b.txt" || fail "PUT failed"
[ "$(cat "$work/share/b.txt")" = new ] || fail "PUT did not write the folder"
curl_ -X PROPFIND -H 'Depth: 1' "$url" | grep -q 'b.txt' || fail "PROPFIND does not list b.txt"

# A command beside --port is a usage error (exit 2).
set +e
"${vxhost[@]}" share "$work/share" --port 0 ls >/dev/null 2>&1
rc=$?
set -e
[ "$rc" -eq 2 ] || fail "--port with a command: exit $rc, expected 2"

kill -INT "$server"
for _ in $(seq 100); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$server" 2>/dev/null && fail "still running 10 s after the interrupt"
set +e
wait "$server"
rc=$?
set -e
server=""
[ "$rc" -eq 0 ] || fail "exit $rc after the interrupt, expected 0"
grep -q 'stopped' "$work/out" || fail "no stop message"
echo "serve: ok"
