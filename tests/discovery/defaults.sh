#!/usr/bin/env bash
# Runs discovery at the settings users get, with no discovery variable: the default port, each
# interface's broadcast address and the IPv6 link-local group. Announcements at these settings go
# out on every interface, so they run in a network namespace of their own, joined to itself by a
# veth pair (IPv4 on a subnet of its own, IPv6 link-local addresses usable at once), and nothing
# leaves the machine. Needs root to make the namespace; skips with 77 without.
# Usage: defaults.sh DISCOVERY_TESTS
set -euo pipefail
tests="$1"

if [ "$(id -u)" -ne 0 ] || ! command -v ip >/dev/null || ! command -v unshare >/dev/null; then
    echo "discovery.defaults: skipped, a network namespace needs root, ip and unshare"
    exit 77
fi

# The namespace ends with the program: no cleanup is left to do.
exec env -u VX_DISCOVERY_PORT -u VX_DISCOVERY_BROADCAST -u VX_DISCOVERY_IPV6 \
    -u VX_DISCOVERY_INTERVAL_MS -u VX_HTTP_ADDRESS VX_DISCOVERY_NETNS=1 \
    unshare --net bash -euo pipefail -c '
ip link set lo up
ip link add vxdisc0 type veth peer name vxdisc1
ip addr add 10.231.0.1/24 broadcast + dev vxdisc0
ip addr add 10.231.0.2/24 broadcast + dev vxdisc1
for link in vxdisc0 vxdisc1; do
    sysctl -qw "net.ipv6.conf.$link.accept_dad=0"
    ip link set "$link" up
done
exec "$0" --gtest_filter="DiscoveryAgentTest.AtTheDefaults*"
' "$tests"
