#!/usr/bin/env bash
# Runs the commands on discovered devices as a user would, each vxhost alone on its discovery
# port: what they print when nothing answers, their exit codes, the end of --for, and an
# interrupt ending a watch with exit 0.
set -euo pipefail
vxhost=("$@")  # the program, after its emulator when there is one
work="$(mktemp -d)"
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/share"

script=discovery
expect_seconds=30
# shellcheck source=tests/vxhost/lib.sh
source "$(dirname "$0")/lib.sh"

# Alone: no device is seen, which is not a failure.
expect 0 devices --settle 0.2
says err 'no device seen within 0.2 s'
[ ! -s "$work/out" ] || fail "devices printed a device where none is"

# A device id that nobody has: the wait ends with exit 7 and says why.
expect 7 --timeout 0.3 ls vx://nobody-here/
says err 'device nobody-here was not seen within 0.3 s'
expect 7 notify build.done ok --to nobody-here --timeout 0.3
says err 'device nobody-here was not seen within 0.3 s'

# Malformed: no device id, two devices, vx:// beside http://, an empty event type.
expect 2 ls vx:///a
says err 'no device id'
expect 2 cp vx://a/x vx://b/y
says err 'two devices'
expect 2 cp vx://a/x http://127.0.0.1:1/y
expect 2 notify '' payload
expect 2 notify only-a-type

# A notifier event with nobody to hear it is still sent.
expect 0 notify --settle 0 --id lonely build.done 'all green'
says out 'sent build.done from lonely to the 0 devices that see it'

# --for ends the watch by itself.
expect 0 watch --for 0.3 --id watcher
says out 'watching as watcher for 0.3 s'
says out 'vxhost: stopped'
expect 0 devices --settle 0 --watch --for 0.2

# An interrupt ends an endless watch with exit 0, promptly.
"${vxhost[@]}" devices --watch --settle 0 >"$work/out" 2>"$work/err" &
pid=$!
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "devices --watch ended by itself"
kill -INT "$pid"
for _ in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "devices --watch still runs 15 s after the interrupt"
set +e
wait "$pid"
rc=$?
set -e
pid=""
[ "$rc" -eq 0 ] || fail "devices --watch: exit $rc after the interrupt, expected 0"

echo "discovery: ok"
