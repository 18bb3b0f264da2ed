#!/usr/bin/env python3
"""Draws time per pick against pick size, on log scales, from the JSON output
of chain_curves_benchmark: one line per pick order for the ordering of an open
chain, and, on one closed contour, the ordering and GEOS's line merge (dashed)
in chain and in random order.

usage: plot_chain_curves.py BENCHMARK.json PLOT.svg
"""
import json
import math
import sys

# A colour per pick order; the data set and the side by the dash.
COLOURS = {"chain_order": "#1a73e8", "reverse_order": "#e37400", "random_order": "#188038",
           "random_quarter_unconnected": "#9334e6"}
SETS = {"order_picks": ("", ""), "contour_ordering": ("contour: ordering, ", "2,3"),
        "contour_line_merge": ("contour: GEOS line merge, ", "8,4")}
UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def series(benchmarks):
    lines = {}
    for b in benchmarks:
        parts = b["name"].split("/")  # <set>/<order>/<n>
        if len(parts) != 3 or parts[0] not in SETS or b.get("run_type") == "aggregate" or b.get("error_occurred"):
            continue
        n = int(parts[2])
        ns = b["real_time"] * UNITS[b["time_unit"]]
        lines.setdefault((parts[0], parts[1]), []).append((n, ns / n))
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
    width, height, left, right, top, bottom = 900, 480, 80, 360, 30, 60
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
    order = sorted(lines, key=lambda k: (list(SETS).index(k[0]), list(COLOURS).index(k[1]) if k[1] in COLOURS else 99))
    for i, key in enumerate(order):
        points = lines[key]
        colour = COLOURS.get(key[1], "#5f6368")
        prefix, dash = SETS[key[0]]
        dashing = f' stroke-dasharray="{dash}"' if dash else ""
        path = " ".join(f"{px(n):.1f},{py(t):.1f}" for n, t in points)
        out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2"{dashing}/>')
        for n, t in points:
            out.append(f'<circle cx="{px(n):.1f}" cy="{py(t):.1f}" r="3" fill="{colour}"/>')
        ly = top + 20 + 22 * i
        out.append(f'<line x1="{left + pw + 16}" y1="{ly}" x2="{left + pw + 48}" y2="{ly}" stroke="{colour}" stroke-width="2"{dashing}/>')
        out.append(f'<text x="{left + pw + 54}" y="{ly + 4}">{prefix}{key[1].replace("_", " ")}</text>')
    out.append("</svg>")
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
