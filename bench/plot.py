#!/usr/bin/env python3
"""Draws throughput against chunk size for the download and upload paths from vx_bench's JSON
(the medians when the run was repeated) as an SVG, with no library beyond Python's own.
Usage: bench/plot.py OUT.json docs/throughput-by-chunk.svg"""
import json
import math
import sys

PANELS = [
    ("Download: 64 MiB read in chunks", [
        ("BM_E2E_Download", "end to end (host A's folder to host B)", "#d62728"),
        ("BM_E2E_FileRead", "read(2) of the file", "#ff9896"),
        ("BM_Download_Bridged", "core memory stream through IStream::Read", "#1f77b4"),
        ("BM_Download_Memcpy", "memcpy", "#aec7e8"),
    ]),
    ("Upload: 64 MiB written in chunks", [
        ("BM_E2E_Upload", "end to end (host B to host A's folder)", "#d62728"),
        ("BM_E2E_FileWrite", "write(2) of the file", "#ff9896"),
        ("BM_Upload_Bridged", "core writing a COM memory stream", "#1f77b4"),
        ("BM_Upload_Memcpy", "memcpy", "#aec7e8"),
    ]),
]
WIDTH, HEIGHT = 520, 360
LEFT, RIGHT, TOP, BOTTOM = 60, 20, 40, 130


def series(results):
    """{case: {chunk: GiB/s}} from the medians, or from the single runs."""
    found = {}
    for b in results["benchmarks"]:
        if "bytes_per_second" not in b:
            continue
        median = b.get("aggregate_name") == "median"
        if not median and b.get("run_type") != "iteration":
            continue
        case, _, arg = b["run_name"].partition("/")
        if not arg.isdigit():
            continue
        points = found.setdefault(case, {})
        if median or int(arg) not in points:
            points[int(arg)] = b["bytes_per_second"] / (1 << 30)
    return found


def panel(x0, title, lines, data):
    chunks = sorted({c for case, _, _ in lines for c in data.get(case, {})})
    top = max([v for case, _, _ in lines for v in data.get(case, {}).values()] + [1.0])
    top = math.ceil(top / 2) * 2
    w, h = WIDTH - LEFT - RIGHT, HEIGHT - TOP - BOTTOM
    lo, hi = math.log2(chunks[0]), math.log2(chunks[-1])

    def x(c):
        return x0 + LEFT + (math.log2(c) - lo) / (hi - lo) * w

    def y(v):
        return TOP + h - v / top * h

    out = [f'<text x="{x0 + WIDTH / 2}" y="22" text-anchor="middle" font-weight="bold">{title}</text>',
           f'<rect x="{x0 + LEFT}" y="{TOP}" width="{w}" height="{h}" fill="none" stroke="#888"/>']
    for i in range(0, top + 1, 2):
        out.append(f'<line x1="{x0 + LEFT}" x2="{x0 + LEFT + w}" y1="{y(i)}" y2="{y(i)}" stroke="#eee"/>')
        out.append(f'<text x="{x0 + LEFT - 6}" y="{y(i) + 4}" text-anchor="end">{i}</text>')
    for c in chunks:
        label = f"{c >> 20} MiB" if c >= 1 << 20 else f"{c >> 10} KiB"
        out.append(f'<text x="{x(c)}" y="{TOP + h + 16}" text-anchor="middle">{label}</text>')
    out.append(f'<text x="{x0 + LEFT + w / 2}" y="{TOP + h + 34}" text-anchor="middle">chunk size</text>')
    out.append(f'<text transform="translate({x0 + 16},{TOP + h / 2}) rotate(-90)" '
               f'text-anchor="middle">GiB/s</text>')
    for n, (case, label, colour) in enumerate(lines):
        points = sorted(data.get(case, {}).items())
        if points:
            path = " ".join(f"{x(c):.1f},{y(v):.1f}" for c, v in points)
            out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2"/>')
            out += [f'<circle cx="{x(c):.1f}" cy="{y(v):.1f}" r="2.5" fill="{colour}"/>' for c, v in points]
        ly = TOP + h + 56 + n * 16
        out.append(f'<line x1="{x0 + LEFT}" x2="{x0 + LEFT + 20}" y1="{ly - 4}" y2="{ly - 4}" '
                   f'stroke="{colour}" stroke-width="2"/>')
        out.append(f'<text x="{x0 + LEFT + 26}" y="{ly}">{case}: {label}</text>')
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot.py OUT.json PLOT.svg")
    data = series(json.load(open(sys.argv[1])))
    body = []
    for i, (title, lines) in enumerate(PANELS):
        body += panel(i * WIDTH, title, lines, data)
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{2 * WIDTH}" height="{HEIGHT}" '
           f'font-family="sans-serif" font-size="11">\n<rect width="100%" height="100%" fill="white"/>\n'
           + "\n".join(body) + "\n</svg>\n")
    with open(sys.argv[2], "w") as f:
        f.write(svg)


if __name__ == "__main__":
    main()
