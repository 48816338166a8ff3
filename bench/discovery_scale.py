#!/usr/bin/env python3
"""Discovery at scale: N `vxhost share` processes start at once on an isolated discovery port
(loopback broadcast), one `vxhost devices --watch` process watches. Reports how long until the
watcher saw every share, and the discovery traffic per announcing device per minute in the steady
state that follows, counted by a UDP socket of this script on the same port.

Usage: bench/discovery_scale.py --bin BUILD/bin [--devices 50] [--port 47990] [--out OUT.json]
"""
import argparse
import datetime
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder holding vxhost")
    parser.add_argument("--devices", type=int, default=50)
    parser.add_argument("--port", type=int, default=47990)
    parser.add_argument("--steady", type=float, default=20.0,
                        help="seconds of steady state over which traffic is counted")
    parser.add_argument("--out")
    args = parser.parse_args()
    vxhost = os.path.join(args.bin, "vxhost")
    env = dict(os.environ, VX_DISCOVERY_PORT=str(args.port),
               VX_DISCOVERY_BROADCAST="127.255.255.255", VX_DISCOVERY_IPV6="0",
               VX_HTTP_ADDRESS="127.0.0.1")
    folder = tempfile.mkdtemp(prefix="vx-discovery-scale-")
    limit = 30.0 + args.steady + 10.0

    # Counts every datagram on the port from the moment the shares start.
    counted = {"bytes": 0, "datagrams": 0, "counting": False}
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
    sock.bind(("0.0.0.0", args.port))
    sock.settimeout(0.2)
    stop = threading.Event()

    def count():
        while not stop.is_set():
            try:
                data = sock.recv(65536)
            except socket.timeout:
                continue
            if counted["counting"]:
                counted["bytes"] += len(data)
                counted["datagrams"] += 1

    counter = threading.Thread(target=count)
    counter.start()

    watcher = subprocess.Popen([vxhost, "devices", "--watch", "--for", str(limit), "--settle",
                                "0.1"], env=env, stdout=subprocess.PIPE, text=True)
    seen = {}
    announcing = set()

    def watch():
        for line in watcher.stdout:
            parts = line.split()
            if len(parts) >= 4 and parts[1] == "device" and parts[2] == "added":
                stamp = datetime.datetime.strptime(parts[0], "%Y-%m-%dT%H:%M:%S.%fZ")
                stamp = stamp.replace(tzinfo=datetime.timezone.utc).timestamp()
                announcing.add(parts[3])
                if parts[3].startswith("scale-"):
                    seen.setdefault(parts[3], stamp)

    reader = threading.Thread(target=watch)
    reader.start()
    time.sleep(1.0)
    started = time.time()
    shares = [subprocess.Popen([vxhost, "share", folder, "--port", "0", "--id", f"scale-{i}"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
              for i in range(args.devices)]
    launched = time.time() - started
    while len(seen) < args.devices and time.time() - started < 30:
        time.sleep(0.05)
    all_seen = len(seen) == args.devices
    last = max(seen.values()) - started if seen else None
    # Steady state: every device announces at its interval.
    time.sleep(2.0)
    counted["counting"] = True
    time.sleep(args.steady)
    counted["counting"] = False
    for p in shares:
        p.terminate()
    for p in shares:
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
    watcher.terminate()
    watcher.wait(timeout=10)
    reader.join(timeout=5)
    stop.set()
    counter.join()
    sock.close()
    os.rmdir(folder)

    devices = len(announcing) + 1  # the watcher announces too
    per_minute = counted["bytes"] * 60.0 / args.steady / devices
    result = {
        "shares": args.devices,
        "seen": len(seen),
        "all_seen": all_seen,
        "launch_seconds": round(launched, 3),
        "last_seen_after_seconds": round(last, 3) if last is not None else None,
        "announcing_devices": devices,
        "steady_seconds": args.steady,
        "datagrams": counted["datagrams"],
        "bytes_per_device_per_minute": round(per_minute),
        "datagrams_per_device_per_minute": round(counted["datagrams"] * 60.0 / args.steady /
                                                 devices, 1),
    }
    print(json.dumps(result, indent=2))
    if args.out:
        with open(args.out, "w") as f:
            json.dump(result, f, indent=2)
    return 0 if all_seen else 1


if __name__ == "__main__":
    sys.exit(main())
