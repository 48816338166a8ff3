#!/usr/bin/env python3
"""Transfers and load over loopback between two processes, beside Apache httpd with mod_dav.

Our side: `vxhost share DIR --port 0` serves a folder, `vxhost get` and `vxhost put` in another
process download and upload a 1 GiB file through the reference core's DAV client. The other side:
curl fetches and sends the same file from and to Apache httpd with mod_dav (tools/apache-dav.sh)
on the same machine in the same run. Then 200 clients at once browse and download small files from
each server (vx_httpload). Prints the figures and writes them as JSON.

Usage: bench/network.py --bin BUILD/bin --out OUT.json [--size-mib 1024] [--runs 3]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
APACHE = os.path.join(ROOT, "tools", "apache-dav.sh")


def timed(argv):
    """Runs argv; returns (seconds, peak resident KiB, CPU seconds (user + system)) of the program.
    Fails on a non-zero exit.

    The peak is the program's own VmHWM, read while it runs: the rusage of a child started from
    this process would count the pages of this interpreter that the child had before exec. The CPU
    time is the child's own, from wait4."""
    started = time.monotonic()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak = 0
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid != 0:
            break
        try:
            peak = max(peak, peak_kib(process.pid))
        except (OSError, ValueError):
            pass
        time.sleep(0.02)
    elapsed = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"network: {' '.join(argv)} failed ({process.returncode})")
    return elapsed, peak, usage.ru_utime + usage.ru_stime


def tree_cpu_s(pid):
    """CPU seconds (user + system) used so far by pid and its descendants that still run."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    pending = [pid]
    while pending:
        p = pending.pop()
        try:
            with open(f"/proc/{p}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as children:
                    pending.extend(int(c) for c in children.read().split())
        except (OSError, ValueError, IndexError):
            pass
    return total / ticks


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def serve_ours(vxhost, folder):
    server = subprocess.Popen([vxhost, "share", folder, "--port", "0"], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
    # The address is on the line that says where the folder is served (a line about the device
    # may come first).
    said = []
    for _ in range(5):
        line = server.stdout.readline()
        said.append(line)
        if "http://" in line:
            return server, line.split(" at ")[1].split()[0]
    server.kill()
    sys.exit(f"network: vxhost share did not serve: {''.join(said)}")


def load(httpload, url, files, clients, seconds):
    out = subprocess.run([httpload, url, str(clients), str(seconds)] + files, check=True,
                         capture_output=True, text=True, timeout=seconds + 120).stdout
    return json.loads(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--size-mib", type=int, default=1024)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--clients", type=int, default=200)
    parser.add_argument("--seconds", type=int, default=10)
    parser.add_argument("--no-load", action="store_true", help="only the transfers")
    args = parser.parse_args()
    vxhost = os.path.join(args.bin, "vxhost")
    httpload = os.path.join(args.bin, "vx_httpload")

    work = tempfile.mkdtemp(prefix="vx-network-")
    os.chmod(work, 0o755)
    apache_dir = os.path.join(work, "apache")
    ours_dir = os.path.join(work, "ours")
    os.mkdir(ours_dir)
    server = None
    try:
        apache_url = subprocess.run(["bash", APACHE, "start", apache_dir, "0"], check=True,
                                    capture_output=True, text=True).stdout.strip()
        apache_share = os.path.join(apache_dir, "share")
        with open(os.path.join(apache_dir, "httpd.pid")) as pidfile:
            apache_pid = int(pidfile.read())
        server, ours_url = serve_ours(vxhost, ours_dir)
        server_pids = {"ours": server.pid, "apache": apache_pid}

        # The file: random bytes, the same in both shares.
        big = os.path.join(work, "big.bin")
        with open(big, "wb") as f:
            for _ in range(args.size_mib):
                f.write(os.urandom(1 << 20))
        for share in (ours_dir, apache_share):
            shutil.copyfile(big, os.path.join(share, "big.bin"))
            os.chmod(os.path.join(share, "big.bin"), 0o666)
        down = os.path.join(work, "down.bin")

        cases = {
            "download": {
                "ours": [vxhost, "get", ours_url + "big.bin", down],
                "apache": ["curl", "-sS", "--fail", "-o", down, apache_url + "big.bin"],
            },
            "upload": {
                "ours": [vxhost, "put", big, ours_url + "up.bin"],
                "apache": ["curl", "-sS", "--fail", "-T", big, apache_url + "up.bin"],
            },
        }
        results = {"size_mib": args.size_mib, "runs": args.runs}
        for case, sides in cases.items():
            # The two sides take turns, so that a change in the machine's load reaches both.
            times = {side: [] for side in sides}
            peaks = {side: [] for side in sides}
            client_cpu = {side: [] for side in sides}
            server_cpu = {side: [] for side in sides}
            for _ in range(args.runs):
                for side, argv in sides.items():
                    before = tree_cpu_s(server_pids[side])
                    seconds, peak, cpu = timed(argv)
                    server_cpu[side].append(tree_cpu_s(server_pids[side]) - before)
                    times[side].append(seconds)
                    peaks[side].append(peak)
                    client_cpu[side].append(cpu)
            figures = {side: {"median_s": statistics.median(times[side]), "times_s": times[side],
                              "client_peak_kib": max(peaks[side]),
                              "client_cpu_s": client_cpu[side],
                              "server_cpu_s": server_cpu[side],
                              "median_cpu_s": statistics.median(
                                  c + v for c, v in zip(client_cpu[side], server_cpu[side]))}
                       for side in sides}
            figures["ratio"] = figures["ours"]["median_s"] / figures["apache"]["median_s"]
            results[case] = figures
            if os.path.exists(down):
                os.remove(down)
        results["server_peak_kib"] = peak_kib(server.pid)

        if args.no_load:
            return finish(args, results)
        # Load: small files, browsed and fetched by many clients at once.
        small = [f"s{i:03}.bin" for i in range(100)]
        for share in (ours_dir, apache_share):
            for name in small:
                path = os.path.join(share, name)
                with open(path, "wb") as f:
                    f.write(os.urandom(4096))
                os.chmod(path, 0o666)
            os.remove(os.path.join(share, "big.bin"))
            os.remove(os.path.join(share, "up.bin"))
        results["load"] = {
            "ours": load(httpload, ours_url, small, args.clients, args.seconds),
            "apache": load(httpload, apache_url, small, args.clients, args.seconds),
        }
    finally:
        if server is not None:
            server.terminate()
            server.wait(timeout=30)
        subprocess.run(["bash", APACHE, "stop", apache_dir], check=False)
        shutil.rmtree(work, ignore_errors=True)

    finish(args, results)


def finish(args, results):
    with open(args.out, "w") as f:
        json.dump(results, f, indent=2)
    mib = args.size_mib
    print(f"network: {mib} MiB over loopback, medians of {args.runs} runs, results in {args.out}")
    for case in ("download", "upload"):
        r = results[case]
        print(f"  {case:8}  ours {r['ours']['median_s']:.2f} s ({mib / r['ours']['median_s']:.0f} "
              f"MiB/s, client peak {r['ours']['client_peak_kib'] / 1024:.1f} MiB)   curl+Apache "
              f"{r['apache']['median_s']:.2f} s ({mib / r['apache']['median_s']:.0f} MiB/s)   "
              f"ratio {r['ratio']:.2f} (goal <= 1.0)")
        print(f"  {'':8}  CPU (client + server, user + system) ours "
              f"{r['ours']['median_cpu_s']:.2f} s, curl+Apache {r['apache']['median_cpu_s']:.2f} s")
    print(f"  server peak resident size {results['server_peak_kib'] / 1024:.1f} MiB (goal < 32 MiB)")
    for side in ("ours", "apache"):
        if "load" not in results:
            break
        r = results["load"][side]
        print(f"  load {side:6}  {r['clients']} clients: {r['requests_per_second']:.0f} requests/s, "
              f"p50 {r['p50_ms']:.1f} ms, p99 {r['p99_ms']:.1f} ms, {r['errors']} errors")


if __name__ == "__main__":
    main()
