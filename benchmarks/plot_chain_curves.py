#!/usr/bin/env python3
"""Draws time per pick against pick size, on log scales, one line per pick
order, from the JSON output of chain_curves_benchmark.

usage: plot_chain_curves.py BENCHMARK.json PLOT.svg
"""
import json
import math
import sys

COLOURS = ["#1a73e8", "#e37400", "#188038", "#9334e6"]
UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def series(benchmarks):
    lines = {}
    for b in benchmarks:
        name = b["name"]  # order_picks/<order>/<n>
        parts = name.split("/")
        if len(parts) != 3 or parts[0] != "order_picks" or b.get("run_type") == "aggregate":
            continue
        n = int(parts[2])
        ns = b["real_time"] * UNITS[b["time_unit"]]
        lines.setdefault(parts[1], []).append((n, ns / n))
    return {k: sorted(v) for k, v in lines.items()}


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    with open(sys.argv[1]) as f:
        data = json.load(f)
    lines = series(data["benchmarks"])
    xs = [p[0] for v in lines.values() for p in v]
    ys = [p[1] for v in lines.values() for p in v]
    x0, x1 = math.floor(math.log10(min(xs))), math.ceil(math.log10(max(xs)))
    y0, y1 = math.floor(math.log10(min(ys))), math.ceil(math.log10(max(ys)))
    width, height, left, right, top, bottom = 800, 480, 80, 260, 30, 60
    pw, ph = width - left - right, height - top - bottom

    def px(x):
        return left + (math.log10(x) - x0) / max(x1 - x0, 1) * pw

    def py(y):
        return top + ph - (math.log10(y) - y0) / max(y1 - y0, 1) * ph

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">',
           f'<rect width="100%" height="100%" fill="#ffffff"/>']
    for e in range(x0, x1 + 1):
        x = px(10 ** e)
        out.append(f'<line x1="{x:.1f}" y1="{top}" x2="{x:.1f}" y2="{top + ph}" stroke="#e0e0e0"/>')
        out.append(f'<text x="{x:.1f}" y="{top + ph + 18}" text-anchor="middle">{10 ** e:g}</text>')
    for e in range(y0, y1 + 1):
        y = py(10 ** e)
        out.append(f'<line x1="{left}" y1="{y:.1f}" x2="{left + pw}" y2="{y:.1f}" stroke="#e0e0e0"/>')
        label = f"{10 ** e:g} ns" if e < 3 else (f"{10 ** (e - 3):g} µs" if e < 6 else f"{10 ** (e - 6):g} ms")
        out.append(f'<text x="{left - 8}" y="{y + 4:.1f}" text-anchor="end">{label}</text>')
    out.append(f'<rect x="{left}" y="{top}" width="{pw}" height="{ph}" fill="none" stroke="#5f6368"/>')
    out.append(f'<text x="{left + pw / 2}" y="{height - 18}" text-anchor="middle">picks in one ordering</text>')
    out.append(f'<text transform="translate(18 {top + ph / 2}) rotate(-90)" text-anchor="middle">time per pick</text>')
    for i, (name, points) in enumerate(sorted(lines.items())):
        colour = COLOURS[i % len(COLOURS)]
        path = " ".join(f"{px(n):.1f},{py(t):.1f}" for n, t in points)
        out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2"/>')
        for n, t in points:
            out.append(f'<circle cx="{px(n):.1f}" cy="{py(t):.1f}" r="3" fill="{colour}"/>')
        ly = top + 20 + 22 * i
        out.append(f'<line x1="{left + pw + 16}" y1="{ly}" x2="{left + pw + 40}" y2="{ly}" stroke="{colour}" stroke-width="2"/>')
        out.append(f'<text x="{left + pw + 46}" y="{ly + 4}">{name.replace("_", " ")}</text>')
    out.append("</svg>")
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
