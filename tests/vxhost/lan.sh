#!/usr/bin/env bash
# Two processes on one discovery port: `vxhost share --id` serves a folder; other vxhost
# processes find it with `devices`, work on it through vx://ID/PATH, watch its changes and
# notify it, as two machines on a network would.
set -euo pipefail
vxhost=("$@")
work="$(mktemp -d)"
server=""
watcher=""
cleanup() {
    [ -n "$server" ] && kill -KILL "$server" 2>/dev/null || true
    [ -n "$watcher" ] && kill -KILL "$watcher" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/share" "$work/local"
printf 'hello\n' >"$work/share/a.txt"
id="lan-share-$$"

script=lan
logs="server.out server.err watch.out"
# shellcheck source=tests/vxhost/lib.sh
source "$(dirname "$0")/lib.sh"

start_share "$work/share" --port 0 --id "$id" --name 'LAN share'

expect 0 devices --settle 3
says out "$id  \"LAN share\"  computer  "
grep -F "$id  " "$work/out" | grep -q 'file' || fail "the share's file service is not listed"

"${vxhost[@]}" watch --for 20 --id "lan-watch-$$" >"$work/watch.out" 2>&1 &
watcher=$!
for _ in $(seq 100); do
    grep -q "share $id changes" "$work/watch.out" && break
    sleep 0.1
done

expect 0 --timeout 10 ls vx://"$id"/
says out 'a.txt'
expect 0 --timeout 10 get vx://"$id"/a.txt "$work/local/a.txt"
cmp -s "$work/share/a.txt" "$work/local/a.txt" || fail "get gave other bytes"
printf 'from afar\n' >"$work/local/b.txt"
expect 0 --timeout 10 put "$work/local/b.txt" vx://"$id"/b.txt
cmp -s "$work/local/b.txt" "$work/share/b.txt" || fail "put did not write the share"
expect 0 --timeout 10 mkdir vx://"$id"/made
[ -d "$work/share/made" ] || fail "mkdir did not make the folder"
expect 0 --timeout 10 notify lan.test hello --to "$id"
expect 0 notify lan.test 'to the watch' --to "lan-watch-$$" --id "lan-notify-$$"

for _ in $(seq 100); do
    grep -q "change $id /b.txt" "$work/watch.out" && break
    sleep 0.1
done
kill -INT "$watcher"
set +e
wait "$watcher"
rc=$?
set -e
watcher=""
[ "$rc" -eq 0 ] || fail "watch: exit $rc after the interrupt"
grep -q " device added $id " "$work/watch.out" || fail "watch did not hear the share"
grep -q "change $id /b.txt" "$work/watch.out" || fail "watch did not hear the upload"
grep -q " notify lan-notify-$$ lan.test to the watch$" "$work/watch.out" ||
    fail "watch did not hear the notifier event"

stop_share
echo "lan: ok"
