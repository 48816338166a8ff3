#!/usr/bin/env bash
# DNS-SD: `vxhost share --port` announces its folder as `_webdav._tcp` through an Avahi daemon,
# with its HTTP port, the share's path and the device id in the TXT record; two shares of one name
# are told apart by a rename, a share served over TLS only (--encrypt) is `_webdavs._tcp`, a
# share with VX_DNSSD=0 is not announced, the announcements come back after the daemon restarts,
# and they are withdrawn when the shares stop. The test runs its
# own D-Bus system bus and Avahi daemon in a new network namespace with a private /run (a mount
# namespace), so the host's daemons, interfaces and files are never touched. Needs root; skips
# (77) where the namespaces or the daemons are not available.
set -euo pipefail
vxhost=("$@")

skip() {
    echo "dnssd: skipped: $*"
    exit 77
}

if [ "${VX_DNSSD_TEST_INSIDE:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || skip "making namespaces and running avahi-daemon needs root"
    for tool in unshare ip dbus-daemon avahi-daemon avahi-browse curl; do
        command -v "$tool" >/dev/null || skip "no $tool (tools/install-deps.sh test installs it)"
    done
    err="$(unshare --net --mount true 2>&1)" || skip "no network and mount namespaces: $err"
    # The rest runs in the new namespaces; they end with the script.
    exec unshare --net --mount env VX_DNSSD_TEST_INSIDE=1 bash "$0" "$@"
fi

# From here on inside the namespaces: mounts are private to them (unshare makes them so), and
# the only network interfaces are the ones made below.
work="$(mktemp -d)"
script=dnssd
logs="one.out one.err two.out two.err tls.out tls.err off.out off.err resolved.out avahi.log dbus.err"
# shellcheck source=tests/vxhost/lib.sh
source "$(dirname "$0")/lib.sh"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount -t tmpfs -o mode=755 vx-dnssd-run /run || skip "cannot mount a private /run"
mkdir -p /run/dbus /run/avahi-daemon
ip link set lo up
# Avahi announces on multicast-capable interfaces other than loopback: a veth pair within this
# namespace gives it one.
ip link add vxdns0 type veth peer name vxdns1 2>"$work/ip.err" || skip "no veth pair: $(cat "$work/ip.err")"
ip addr add 10.213.9.1/24 dev vxdns0
ip link set vxdns0 up
ip link set vxdns1 up
addr=10.213.9.1

# A system bus of our own on the usual socket path (the private /run), open to everybody.
cat >"$work/bus.conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/dbus.out" 2>"$work/dbus.err" &
pids+=($!)
for _ in $(seq 100); do
    [ -S /run/dbus/system_bus_socket ] && break
    sleep 0.1
done
[ -S /run/dbus/system_bus_socket ] || fail "the private system bus did not start within 10 s"

cat >"$work/avahi.conf" <<'CONF'
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=vxdns0
[publish]
publish-hinfo=no
publish-workstation=no
CONF
avahi=""
start_avahi() {
    avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title \
        >>"$work/avahi.log" 2>&1 &
    avahi=$!
    pids+=("$avahi")
    for _ in $(seq 150); do
        [ "$(grep -c 'Server startup complete' "$work/avahi.log")" -ge "$1" ] && return 0
        kill -0 "$avahi" 2>/dev/null || fail "avahi-daemon ended while starting"
        sleep 0.1
    done
    fail "avahi-daemon did not start within 15 s"
}
start_avahi 1

# The resolved services of type $1 (`_webdav._tcp` unless given), one line each: name;port;txt. avahi-browse's parsable
# output escapes the names' spaces and signs by their decimal codes: "DNS-SD share #2" is
# "DNS-SD\032share\032\0352".
resolved() {
    timeout 20 avahi-browse -rpt "${1:-_webdav._tcp}" 2>/dev/null | awk -F';' '$1 == "=" { print $4 ";" $9 ";" $10 }' |
        sort -u
}
# Waits up to $1 seconds until `resolved` has a line matching the extended regex $2 (with $3
# "absent": until none does), services of type $4 (`_webdav._tcp` unless given).
wait_resolved() {
    local seconds="$1" pattern="$2" want="${3:-present}" type="${4:-_webdav._tcp}" i
    for ((i = 0; i < seconds * 2; i++)); do
        resolved "$type" >"$work/resolved.out"
        if grep -qE -- "$pattern" "$work/resolved.out"; then
            [ "$want" = present ] && return 0
        else
            [ "$want" = absent ] && return 0
        fi
        sleep 0.5
    done
    return 1
}

mkdir -p "$work/share"
printf 'found by DNS-SD\n' >"$work/share/a.txt"
declare -A port pid
# Starts `vxhost share` with id $1 and name $2, and its further options after them, on every
# address (the namespace's); its port goes to port[$1], its process to pid[$1]. VX_DNSSD=$DNSSD when that is set.
share() {
    local id="$1" name="$2" i
    shift 2
    env VX_HTTP_ADDRESS=0.0.0.0 ${DNSSD:+VX_DNSSD=$DNSSD} "${vxhost[@]}" share "$work/share" \
        --port 0 --id "$id" --name "$name" "$@" >"$work/$id.out" 2>"$work/$id.err" &
    pids+=($!)
    pid[$id]=$!
    for i in $(seq 100); do
        grep -q 'serving' "$work/$id.out" && break
        kill -0 "$!" 2>/dev/null || fail "share $id ended before serving"
        sleep 0.1
    done
    port[$id]="$(sed -nE 's|.*serving .* at https?://[^:]+:([0-9]+)/.*|\1|p' "$work/$id.out")"
    [ -n "${port[$id]}" ] || fail "share $id not serving within 10 s"
}
share one 'DNS-SD share'
share two 'DNS-SD share'
share tls 'Encrypted share' --encrypt --keys "$work/keys"
DNSSD=0 share off 'Not announced'
first='^DNS-SD\\032share;'
second='^DNS-SD\\032share\\032\\0352;'

# Both shares of the one name appear, the second renamed, each with its own port, the path of
# its folder and its device id; the one switched off never does.
wait_resolved 30 "$second" || fail "the two shares were not both announced"
wait_resolved 10 "$first" || fail "the first share was not announced"
# The one that started first keeps the name.
grep -qE "$first${port[one]};.*\"deviceid=one\"" "$work/resolved.out" ||
    fail "share one not announced with its name, port ${port[one]} and id"
grep -qE "$second${port[two]};.*\"deviceid=two\"" "$work/resolved.out" ||
    fail "share two not announced renamed, with port ${port[two]} and its id"
[ "$(grep -c '"path=/services/dav/0/"' "$work/resolved.out")" -eq 2 ] ||
    fail "the announcements do not carry the share's path"
grep -q 'Encrypted' "$work/resolved.out" && fail "a share over TLS only was announced as plain WebDAV"
grep -q 'Not\\032announced' "$work/resolved.out" && fail "a share with VX_DNSSD=0 was announced"
wait_resolved 10 "^Encrypted\\\\032share;${port[tls]};.*\"deviceid=tls\"" present _webdavs._tcp ||
    fail "the share over TLS only was not announced as _webdavs._tcp with its port and id"

# What a file manager does with the announcement: the address, port and path reach the files.
got="$(curl -sf --max-time 10 "http://$addr:${port[one]}/services/dav/0/a.txt")" ||
    fail "the announced share does not serve a.txt"
[ "$got" = 'found by DNS-SD' ] || fail "the announced share served '$got'"
got="$(curl -sfk --max-time 10 "https://$addr:${port[tls]}/services/dav/0/a.txt")" ||
    fail "the share announced over TLS does not serve a.txt over https"
[ "$got" = 'found by DNS-SD' ] || fail "the share over TLS served '$got'"

# The daemon restarts: the shares are announced again, under the same names.
kill -TERM "$avahi"
wait "$avahi" 2>/dev/null || true
start_avahi 2
wait_resolved 30 "$second" || fail "not announced again after the daemon restarted"
wait_resolved 10 "$first" || fail "the first share not announced again"

# Stopping the shares withdraws them.
for id in one two tls; do
    kill -INT "${pid[$id]}"
    wait "${pid[$id]}" || fail "share $id did not stop cleanly"
    grep -q 'stopped' "$work/$id.out" || fail "share $id did not say it stopped"
done
wait_resolved 20 '^DNS-SD\\032share' absent || fail "the shares were not withdrawn after they stopped"
wait_resolved 10 '^Encrypted' absent _webdavs._tcp || fail "the share over TLS was not withdrawn"
kill -INT "${pid[off]}"
wait "${pid[off]}" || fail "the share without DNS-SD did not stop cleanly"
echo "dnssd: ok"
