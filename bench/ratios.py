#!/usr/bin/env python3
"""Reads vx_bench's JSON and prints each bridged case's median beside its baseline's, with the
goal; with --memory, prints the peak resident size that an end-to-end transfer reached above the
process's start."""
import json
import sys

# (bridged case, baseline, goal: the most that bridged median / baseline median may be)
PAIRS = [
    ("BM_Call_Bridged", "BM_Call_Direct", 1.5),
    ("BM_String_ToCore/64", "BM_String_Copy/64", 1.4),
    ("BM_String_ToNative/64", "BM_String_Copy/64", 1.4),
    ("BM_DeviceList_Bridged/1000", "BM_DeviceList_Baseline/1000", 1.3),
    ("BM_Event_Bridged", "BM_Event_Baseline", 1.5),
    ("BM_Download_Bridged/65536", "BM_Download_Memcpy/65536", 2.2),
    ("BM_Upload_Bridged/65536", "BM_Upload_Memcpy/65536", 1.2),
    ("BM_E2E_Download/65536", "BM_E2E_FileRead/65536", 2.5),
    ("BM_E2E_Upload/65536", "BM_E2E_FileWrite/65536", 2.5),
    ("BM_E2E_Browse/1000", "BM_E2E_ReadDir/1000", 10.0),
]
MEMORY_GOAL_MIB = 16.0
TIME_UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def medians(results):
    """CPU time in ns of each case (the benchmark thread's own time, which the load of a shared
    machine disturbs far less than wall time): its median when repeated, else its single run."""
    found = {}
    for b in results["benchmarks"]:
        name = b["run_name"]
        ns = b["cpu_time"] * TIME_UNITS[b.get("time_unit", "ns")]
        if b.get("aggregate_name") == "median" or (b.get("run_type") == "iteration"
                                                   and name not in found):
            found[name] = ns
    return found


def print_ratios(path):
    found = medians(json.load(open(path)))
    print(f"{'bridged':30} {'baseline':30} {'bridged':>12} {'baseline':>12} {'ratio':>6} goal")
    for bridged, baseline, goal in PAIRS:
        if bridged not in found or baseline not in found:
            print(f"{bridged:30} {baseline:30} missing from the results")
            continue
        ratio = found[bridged] / found[baseline]
        verdict = "met" if ratio <= goal else "MISSED"
        print(f"{bridged:30} {baseline:30} {found[bridged]:10.0f}ns {found[baseline]:10.0f}ns "
              f"{ratio:6.2f} <= {goal} {verdict}")


def print_memory(path):
    for b in json.load(open(path))["benchmarks"]:
        mib = b.get("peak_resident_above_start") / (1 << 20)
        verdict = "met" if mib < MEMORY_GOAL_MIB else "MISSED"
        print(f"memory: {b['run_name']} peak resident {mib:.1f} MiB above the process's start "
              f"(goal < {MEMORY_GOAL_MIB:.0f} MiB) {verdict}")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--memory":
        print_memory(sys.argv[2])
    elif len(sys.argv) == 2:
        print_ratios(sys.argv[1])
    else:
        sys.exit("usage: ratios.py OUT.json | ratios.py --memory ONE_CASE.json")
