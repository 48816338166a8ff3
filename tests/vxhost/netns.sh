#!/usr/bin/env bash
# Two vxhost processes in two network namespaces joined by a veth pair, as two machines on one
# subnet: the share in A is found from B by broadcast discovery alone and used through
# vx://ID/PATH; when the link goes down the device leaves B's list, and it comes back when the
# link is up again. A third namespace C, routed to A's subnet through B, does not hear the
# share's broadcasts but reaches its endpoint by address; a share in C that runs a master
# registrar is reached from A by registering with it by address: the registrar's listing shows
# its device there, whose files are then used by id, and a wrong password is refused. Needs root
# for the namespaces; skips
# (77) without it. The host's own interfaces and routes are never touched: the veth pairs are
# made inside the namespaces.
set -euo pipefail
vxhost=("$@")

skip() {
    echo "netns: skipped: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "making network namespaces needs root"
command -v ip >/dev/null || skip "no ip command (iproute2)"

nsA="vx-netns-a-$$"
nsB="vx-netns-b-$$"
nsC="vx-netns-c-$$"
subnet=10.213.7
addrA="$subnet.1"
addrB="$subnet.2"
work="$(mktemp -d)"
server=""
watcher=""
registrar=""
made=()
cleanup() {
    local pid
    for pid in "$server" "$watcher" "$registrar"; do
        [ -n "$pid" ] || continue
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    for ns in "${made[@]}"; do
        ip netns del "$ns" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
    echo "netns: $*" >&2
    for f in out err server.out server.err watch.out watch.err registrar.out registrar.err; do
        [ -s "$work/$f" ] && { echo "--- $f" >&2; cat "$work/$f" >&2; }
    done
    exit 1
}

# Namespaces, each with its loopback up; a veth pair from A to B on 10.213.7.0/24, and one from
# B to C on 10.213.8.0/24, B forwarding between them and A and C routed through it.
for ns in "$nsA" "$nsB" "$nsC"; do
    ip netns add "$ns" 2>"$work/err" || skip "ip netns add failed: $(cat "$work/err")"
    made+=("$ns")
    ip -n "$ns" link set lo up
done
ip -n "$nsA" link add vxa type veth peer name vxb netns "$nsB" 2>"$work/err" ||
    skip "no veth pair between namespaces: $(cat "$work/err")"
ip -n "$nsA" addr add "$addrA/24" broadcast "$subnet.255" dev vxa
ip -n "$nsB" addr add "$addrB/24" broadcast "$subnet.255" dev vxb
ip -n "$nsA" link set vxa up
ip -n "$nsB" link set vxb up
ip -n "$nsB" link add vxbc type veth peer name vxc netns "$nsC"
ip -n "$nsB" addr add 10.213.8.1/24 dev vxbc
ip -n "$nsC" addr add 10.213.8.2/24 dev vxc
ip -n "$nsB" link set vxbc up
ip -n "$nsC" link set vxc up
ip netns exec "$nsB" sysctl -qw net.ipv4.ip_forward=1
ip -n "$nsA" route add 10.213.8.0/24 via "$addrB"
ip -n "$nsC" route add "$subnet.0/24" via 10.213.8.1

# The environment of vxhost in either namespace: discovery over IPv4 alone, to each interface's
# own broadcast address (the namespaces have no default route, so 255.255.255.255 would reach
# nobody), the HTTP endpoint on every address of the namespace. `ip netns exec` and `env` exec
# the command, so a background job's $! is vxhost itself and a signal to it reaches it. The
# broadcast address that the test runner may set for tests on loopback is dropped.
vx_env=(env -u VX_DISCOVERY_BROADCAST VX_DISCOVERY_PORT=47806 VX_DISCOVERY_IPV6=0
    VX_HTTP_ADDRESS=0.0.0.0)
# Runs vxhost in namespace $2 and expects exit code $1; `expect` runs it in B.
expect_in() {
    local want="$1" ns="$2" got
    shift 2
    set +e
    timeout 60 ip netns exec "$ns" "${vx_env[@]}" "${vxhost[@]}" "$@" >"$work/out" 2>"$work/err"
    got=$?
    set -e
    [ "$got" -eq "$want" ] || fail "vxhost $* in $ns: exit code $got, expected $want"
}
expect() {
    local want="$1"
    shift
    expect_in "$want" "$nsB" "$@"
}
# Waits up to $1 seconds for a line matching the extended regex $3 in file $2.
wait_for() {
    local seconds="$1" file="$2" pattern="$3" i
    for ((i = 0; i < seconds * 10; i++)); do
        grep -qE -- "$pattern" "$work/$file" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}
now_ms() { date +%s%3N; }

mkdir -p "$work/share" "$work/local"
printf 'hello across the link\n' >"$work/share/a.txt"
id="netns-share-$$"

# The share announces every 300 ms, so that three silent intervals pass within a second.
ip netns exec "$nsA" "${vx_env[@]}" VX_DISCOVERY_INTERVAL_MS=300 "${vxhost[@]}" share \
    "$work/share" --port 0 --id "$id" --name 'Namespace share' >"$work/server.out" \
    2>"$work/server.err" &
server=$!
for _ in $(seq 100); do
    grep -q 'serving' "$work/server.out" && break
    kill -0 "$server" 2>/dev/null || fail "share in A ended before serving"
    sleep 0.1
done
grep -q 'serving' "$work/server.out" || fail "share in A not serving within 10 s"

# 1. Found from B by discovery alone, and its files used by device id.
expect 0 devices --settle 3
grep -qF "$id  \"Namespace share\"  computer  " "$work/out" ||
    fail "devices in B does not list the share in A"
expect 0 --timeout 10 ls vx://"$id"/
grep -qF 'a.txt' "$work/out" || fail "ls vx://$id/ from B does not list a.txt"
expect 0 --timeout 10 get vx://"$id"/a.txt "$work/local/a.txt"
cmp -s "$work/share/a.txt" "$work/local/a.txt" || fail "get from B gave other bytes"
head -c 200000 /dev/urandom >"$work/local/b.bin"
expect 0 --timeout 10 put "$work/local/b.bin" vx://"$id"/b.bin
cmp -s "$work/local/b.bin" "$work/share/b.bin" || fail "put from B did not write the share in A"
echo "netns: found across the veth pair; ls, get and put work"

# Beyond the router in C: broadcasts stay on A's subnet, so discovery does not find the share,
# while its endpoint is reached by address through B.
port="$(grep -o 'http://[^ ]*' "$work/server.out" | sed -E 's#^http://[^/]*:([0-9]+)/.*#\1#')"
[[ "$port" =~ ^[0-9]+$ ]] || fail "no port in the share's URL"
expect_in 0 "$nsC" devices --settle 2
grep -qF "$id  " "$work/out" && fail "devices in C, beyond the router, lists the share"
expect_in 0 "$nsC" --timeout 10 get "http://$addrA:$port/services/dav/0/b.bin" "$work/local/b.c"
cmp -s "$work/share/b.bin" "$work/local/b.c" || fail "get by address from C gave other bytes"
echo "netns: beyond the router: not discovered, reached by address"

# A master registrar in C, beyond the router: a device in A registers with it by address and
# port, and through its listing sees the registrar's device and uses its files by id.
mkdir -p "$work/registrar"
printf 'kept beyond the router\n' >"$work/registrar/c.txt"
rid="netns-registrar-$$"
ip netns exec "$nsC" "${vx_env[@]}" "${vxhost[@]}" -u team --password 'right one' share \
    "$work/registrar" --port 0 --master --id "$rid" --name 'Registrar' >"$work/registrar.out" \
    2>"$work/registrar.err" &
registrar=$!
for _ in $(seq 100); do
    grep -q 'serving' "$work/registrar.out" && break
    kill -0 "$registrar" 2>/dev/null || fail "registrar in C ended before serving"
    sleep 0.1
done
grep -q 'serving' "$work/registrar.out" || fail "registrar in C not serving within 10 s"
rport="$(sed -nE 's/^vxhost: master registrar on port ([0-9]+) .*/\1/p' "$work/registrar.out")"
[[ "$rport" =~ ^[0-9]+$ ]] || fail "the registrar in C names no port"
raddr="10.213.8.2:$rport"
expect_in 0 "$nsA" devices --settle 2
grep -qF "$rid  " "$work/out" && fail "devices in A finds the registrar in C without registering"
expect_in 0 "$nsA" -u team --password 'right one' register "$raddr" --settle 2
grep -qF "vxhost: registered with $raddr as team" "$work/out" ||
    fail "register in A does not say it registered with $raddr"
grep -qF "$rid  \"Registrar\"  computer  connected  " "$work/out" ||
    fail "register in A does not list the registrar's device"
expect_in 0 "$nsA" -u team --password 'right one' --registrar "$raddr" --timeout 10 \
    ls vx://"$rid"/
grep -qF 'c.txt' "$work/out" || fail "ls vx://$rid/ through the registrar does not list c.txt"
expect_in 0 "$nsA" -u team --password 'right one' --registrar "$raddr" --timeout 10 \
    get vx://"$rid"/c.txt "$work/local/c.txt"
cmp -s "$work/registrar/c.txt" "$work/local/c.txt" || fail "get through the registrar differs"
expect_in 5 "$nsA" -u team --password 'wrong one' register "$raddr" --settle 0
grep -qF "registration with $raddr failed: refused for user team" "$work/err" ||
    fail "a wrong password is not reported as refused"
grep -qF "$rid  " "$work/out" && fail "a refused registration lists the registrar's device"
expect_in 5 "$nsA" -u team --password 'wrong one' --registrar "$raddr" --timeout 10 \
    ls vx://"$rid"/
grep -qF "registration with $raddr failed" "$work/err" ||
    fail "ls through the registrar with a wrong password does not say why it failed"
kill -INT "$registrar"
set +e
wait "$registrar"
rc=$?
set -e
registrar=""
[ "$rc" -eq 0 ] || fail "registrar share: exit $rc after the interrupt"
echo "netns: registered by address beyond the router: listed, used by id; wrong password refused"

# 2. B's end of the link down: the device leaves B's list; up again: it comes back.
ip netns exec "$nsB" "${vx_env[@]}" "${vxhost[@]}" devices --watch --for 60 --settle 2 \
    --id "netns-watch-$$" >"$work/watch.out" 2>"$work/watch.err" &
watcher=$!
wait_for 10 watch.out "^$id  " || fail "devices --watch in B does not list the share"

down=$(now_ms)
ip -n "$nsB" link set vxb down
wait_for 15 watch.out " device (removed $id|state $id disconnected)\$" ||
    fail "the share did not leave B's list within 15 s of the link going down"
gone=$(now_ms)

ip -n "$nsB" link set vxb up
up=$(now_ms)
wait_for 15 watch.out " device removed $id\$" || fail "the share was never removed"
sed -n "/ device removed $id\$/,\$p" "$work/watch.out" >"$work/after"
for ((i = 0; i < 150; i++)); do
    grep -q " device added $id " "$work/after" && break
    sleep 0.1
    sed -n "/ device removed $id\$/,\$p" "$work/watch.out" >"$work/after"
done
grep -q " device added $id " "$work/after" ||
    fail "the share did not come back within 15 s of the link coming up"
back=$(now_ms)
echo "netns: link down: gone after $((gone - down)) ms; link up: back after $((back - up)) ms"

# Once back, its files are reached again.
expect 0 --timeout 10 get vx://"$id"/b.bin "$work/local/b.again"
cmp -s "$work/share/b.bin" "$work/local/b.again" || fail "get after the link came back differs"

kill -INT "$watcher"
set +e
wait "$watcher"
rc=$?
set -e
watcher=""
[ "$rc" -eq 0 ] || fail "devices --watch: exit $rc after the interrupt"
kill -INT "$server"
set +e
wait "$server"
rc=$?
set -e
server=""
[ "$rc" -eq 0 ] || fail "share: exit $rc after the interrupt"
echo "netns: ok"
