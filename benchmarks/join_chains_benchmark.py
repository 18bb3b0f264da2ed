#!/usr/bin/env python3
"""hostsim reading drawings of 10^3 to 10^6 objects and --join-chains on them,
beside ezdxf's read and GEOS's line merge of the same drawings; prints a table
and draws it (time and peak memory against size, log axes) as SVG.

Two families of R12 drawings, written here, each of closed contours of 100
objects given in random order (and each object's direction drawn at random):
  lines      100 LINE entities a contour, a square of 25 unit segments a side
  arcs       a rounded square: 4 ARCs at the corners, two sides of 24 LINEs and
             two sides a POLYLINE each of 24 segments (every fourth bulged):
             100 objects from 54 entities
and, with --families, three the benchmark does not run by default, LINEs in
random order too:
  short      squares of 2 unit segments a side: chains of 8, a pass each
  mesh       a lattice of unit segments with a crossing every 10 of them,
             one group of touching ends: branches that joins take away
  loose      open chains of 50 unit segments in random directions, each
             segment's start up to 1e-5 off the end before it (within the
             tolerance, not to the bit)
For each drawing: hostsim reading it (`hostsim DRAWING --quiet`, the whole
process), hostsim --join-chains --out joined.dxf (the whole process, and its
--timings: read, command, write), each the median of RUNS, with its peak memory;
ezdxf's readfile (one run: 42 s at 10^6, so up to --ezdxf-max objects, beyond
that its time and memory drawn from the largest measured one, in proportion,
and marked so); GEOS's line merge of the segments as hostsim reads them
(line_merge_drawing, best of one run at 10^6, of RUNS below).

usage: join_chains_benchmark.py HOSTSIM OUT_DIR [LINE_MERGE_DRAWING] [--runs N] [--sizes 1000,10000,...]
                                [--ezdxf-max N] [--seed N] [--families lines,arcs,short,mesh,loose]
OUT_DIR gets join_chains.json and join_chains.svg; each drawing is written to
a temporary folder and removed once measured.
"""
import json
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SIZES = [1000, 10000, 100000, 1000000]


def pair(out, code, value):
    out.append("%3d\n%s\n" % (code, value))


def line_entity(a, b):
    return ("  0\nLINE\n  8\nCONTOURS\n 10\n%r\n 20\n%r\n 30\n0.0\n 11\n%r\n 21\n%r\n 31\n0.0\n"
            % (a[0], a[1], b[0], b[1]))


def placed(k, count):
    columns = max(1, int(math.sqrt(count)))
    return (k % columns) * 30.0 + 0.25, (k // columns) * 30.0 + 0.25


def squares(objects, rng, side):
    """Squares of `side` unit LINEs a side, each segment's direction drawn at random."""
    entities = []
    count = objects // (4 * side)
    for k in range(count):
        x, y = placed(k, count)
        for dx, dy in ((1, 0), (0, 1), (-1, 0), (0, -1)):
            for _ in range(side):
                a, b = (x, y), (x + dx, y + dy)
                if rng.random() < 0.5:
                    a, b = b, a
                entities.append(line_entity(a, b))
                x, y = x + dx, y + dy
    return entities


def lines_family(objects, rng):
    return squares(objects, rng, 25)


def polyline_entity(points, rng):
    out = ["  0\nPOLYLINE\n  8\nCONTOURS\n 66\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n0\n"]
    if rng.random() < 0.5:
        points = points[::-1]
    for i, (x, y) in enumerate(points):
        out.append("  0\nVERTEX\n  8\nCONTOURS\n 10\n%r\n 20\n%r\n 30\n0.0\n" % (x, y))
        if i % 4 == 1 and i + 1 < len(points):
            out.append(" 42\n%r\n" % (0.125 if i % 8 == 1 else -0.125))
    out.append("  0\nSEQEND\n  8\nCONTOURS\n")
    return "".join(out)


def arcs_family(objects, rng):
    entities = []
    for k in range(objects // 100):
        x0, y0 = placed(k, objects // 100)
        # Sides from corner to corner; corners' arcs of radius 1 about (x0+1|25, y0+1|25).
        bottom = [(x0 + 1 + i, y0) for i in range(25)]
        right = [(x0 + 26, y0 + 1 + i) for i in range(25)]
        top = [(x0 + 25 - i, y0 + 26) for i in range(25)]
        left = [(x0, y0 + 25 - i) for i in range(25)]
        for side in (bottom, top):
            for a, b in zip(side, side[1:]):
                entities.append(line_entity(*((b, a) if rng.random() < 0.5 else (a, b))))
        for side in (right, left):
            entities.append(polyline_entity(side, rng))
        for cx, cy, start in ((x0 + 25, y0 + 1, 270), (x0 + 25, y0 + 25, 0), (x0 + 1, y0 + 25, 90),
                              (x0 + 1, y0 + 1, 180)):
            entities.append("  0\nARC\n  8\nCONTOURS\n 10\n%r\n 20\n%r\n 30\n0.0\n 40\n1.0\n 50\n%r\n 51\n%r\n"
                            % (cx, cy, float(start), float((start + 90) % 360)))
    return entities


def short_family(objects, rng):
    return squares(objects, rng, 2)


def mesh_family(objects, rng):
    # Lines along y = 10k and x = 10k, unit segments: about 2 * side^2 / 10 of them.
    side = max(10, int(math.sqrt(objects * 10 / 2)) // 10 * 10)
    entities = []
    for k in range(0, side + 1, 10):
        for i in range(side):
            for a, b in (((i, k), (i + 1, k)), ((k, i), (k, i + 1))):
                entities.append(line_entity(*((b, a) if rng.random() < 0.5 else (a, b))))
    return entities[:objects]


def loose_family(objects, rng):
    entities = []
    for k in range(objects // 50):
        x, y = placed(k, objects // 50)
        x, y = x * 2, y * 2
        for _ in range(50):
            turn = rng.uniform(0, 2 * math.pi)
            nx, ny = x + math.cos(turn), y + math.sin(turn)
            a, b = (x + rng.uniform(-1e-5, 1e-5), y), (nx, ny)
            entities.append(line_entity(*((b, a) if rng.random() < 0.5 else (a, b))))
            x, y = nx, ny
    return entities


FAMILIES = {"lines": lines_family, "arcs": arcs_family, "short": short_family, "mesh": mesh_family,
            "loose": loose_family}
DEFAULT_FAMILIES = "lines,arcs"


def write_drawing(path, family, objects, seed):
    rng = random.Random(seed * 7919 + objects)
    entities = FAMILIES[family](objects, rng)
    rng.shuffle(entities)
    with open(path, "w") as f:
        f.write("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n")
        for start in range(0, len(entities), 10000):
            f.write("".join(entities[start:start + 10000]))
        f.write("  0\nENDSEC\n  0\nEOF\n")
    return len(entities)


def measured(command):
    """Wall seconds and peak MiB of `command`, through /usr/bin/time when it is there."""
    timer = shutil.which("time") or "/usr/bin/time"
    if os.path.exists(timer):
        full = [timer, "-f", "peak_kib %M"] + command
    else:
        full = command
    start = time.perf_counter()
    done = subprocess.run(full, capture_output=True, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise RuntimeError("%s failed:\n%s%s" % (" ".join(command), done.stdout, done.stderr))
    peak = re.search(r"peak_kib (\d+)", done.stderr)
    return wall, (int(peak.group(1)) / 1024 if peak else float("nan")), done


EZDXF_READ = r"""
import resource, sys, time
import ezdxf
start = time.perf_counter()
doc = ezdxf.readfile(sys.argv[1])
wall = time.perf_counter() - start
print("ezdxf %.6f %d %d" % (wall, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss, len(doc.modelspace())))
"""


def ezdxf_python():
    """A Python that has ezdxf: this one, or the system's (Debian's python3-ezdxf); None without."""
    for python in (sys.executable, "/usr/bin/python3"):
        if os.path.exists(python) and subprocess.run([python, "-c", "import ezdxf"], capture_output=True).returncode == 0:
            return python
    return None


def ezdxf_read(python, path):
    done = subprocess.run([python, "-c", EZDXF_READ, path], capture_output=True, text=True)
    found = re.search(r"ezdxf (\S+) (\d+) (\d+)", done.stdout)
    if done.returncode != 0 or not found:
        return None
    return float(found.group(1)), int(found.group(2)) / 1024


def median(values):
    return statistics.median(values) if values else float("nan")


def measure(hostsim, peer, folder, family, objects, runs, seed, ezdxf_max, have_ezdxf):
    drawing = os.path.join(folder, "%s_%d.dxf" % (family, objects))
    joined = os.path.join(folder, "joined.dxf")
    entities = write_drawing(drawing, family, objects, seed)
    row = {"family": family, "objects": objects, "entities": entities, "mb": os.path.getsize(drawing) / 1e6}
    reads, read_peaks, walls, peaks, stages = [], [], [], [], []
    line = ""
    for _ in range(runs):
        wall, peak, _ = measured([hostsim, drawing, "--quiet"])
        reads.append(wall)
        read_peaks.append(peak)
        wall, peak, done = measured([hostsim, drawing, "--join-chains", "--out", joined, "--quiet", "--timings"])
        timings = re.search(r"timings: read (\S+) s, command (\S+) s, write (\S+) s", done.stderr)
        walls.append(wall)
        peaks.append(peak)
        stages.append([float(t) for t in timings.groups()])
        line = done.stdout.strip()
    row.update({"read_wall": median(reads), "read_peak_mib": median(read_peaks), "join_wall": median(walls),
                "join_peak_mib": median(peaks), "read": median([s[0] for s in stages]),
                "command": median([s[1] for s in stages]), "write": median([s[2] for s in stages]),
                "summary": line})
    # A pass a chain joined, and one more that finds none.
    chains = re.search(r"(\d+) chains? joined", line)
    row["passes"] = (int(chains.group(1)) if chains else objects // 100) + 1
    row["pass_us"] = row["command"] / row["passes"] * 1e6
    if have_ezdxf and objects <= ezdxf_max:
        read = ezdxf_read(have_ezdxf, drawing)
        if read:
            row["ezdxf_read"], row["ezdxf_peak_mib"] = read
    if peer:
        merged = subprocess.run([peer, drawing, str(1 if objects >= 1000000 else runs)], capture_output=True,
                                text=True)
        found = re.search(r"build (\S+) merge (\S+) lines (\d+)", merged.stdout)
        if merged.returncode == 0 and found:
            row["geos_merge"] = float(found.group(1)) + float(found.group(2))
            row["geos_lines"] = int(found.group(3))
    os.remove(drawing)
    return row


def extrapolate_ezdxf(rows):
    """ezdxf beyond the largest drawing it read: in proportion to the objects, marked as drawn so."""
    for family in FAMILIES:
        measured_rows = [r for r in rows if r["family"] == family and "ezdxf_read" in r]
        if not measured_rows:
            continue
        base = max(measured_rows, key=lambda r: r["objects"])
        for r in rows:
            if r["family"] == family and "ezdxf_read" not in r and r["objects"] > base["objects"]:
                scale = r["objects"] / base["objects"]
                r["ezdxf_read"] = base["ezdxf_read"] * scale
                r["ezdxf_peak_mib"] = base["ezdxf_peak_mib"] * scale
                r["ezdxf_extrapolated"] = True


def table(rows):
    head = ("family", "objects", "MB", "read s", "read MiB", "join s", "join MiB", "read/cmd/write s", "a pass us",
            "ezdxf read s", "x ezdxf", "GEOS merge s")
    lines = [" | ".join(head)]
    for r in rows:
        ez = r.get("ezdxf_read")
        ez_text = "-" if ez is None else ("%.2f%s" % (ez, " (drawn)" if r.get("ezdxf_extrapolated") else ""))
        lines.append(" | ".join([
            r["family"], str(r["objects"]), "%.1f" % r["mb"], "%.3f" % r["read_wall"], "%.0f" % r["read_peak_mib"],
            "%.3f" % r["join_wall"], "%.0f" % r["join_peak_mib"],
            "%.3f/%.3f/%.3f" % (r["read"], r["command"], r["write"]), "%.0f" % r["pass_us"], ez_text,
            "-" if ez is None else "%.0f" % (ez / r["read_wall"]),
            "%.3f" % r["geos_merge"] if "geos_merge" in r else "-"]))
    return "\n".join(lines)


# ---- The plot ---------------------------------------------------------------------

TIME_SERIES = [("read_wall", "hostsim read (whole process)", "#1a73e8"),
               ("join_wall", "hostsim --join-chains (whole process)", "#188038"),
               ("read", "... its read", "#7baaf7"), ("command", "... its command", "#e37400"),
               ("write", "... its write", "#9334e6"), ("ezdxf_read", "ezdxf readfile", "#d93025"),
               ("geos_merge", "GEOS line merge", "#5f6368")]
MEMORY_SERIES = [("read_peak_mib", "hostsim read: peak", "#1a73e8"),
                 ("join_peak_mib", "hostsim --join-chains: peak", "#188038"),
                 ("ezdxf_peak_mib", "ezdxf readfile: peak", "#d93025"), ("file_mib", "the file's size", "#5f6368")]
DASH = {"lines": "", "arcs": "6,4", "short": "2,3", "mesh": "10,3,2,3", "loose": "1,4"}
DASH_NAMES = {"short": "short dashes", "mesh": "dash-dot", "loose": "dots"}


def panel(rows, series, x0, width, height, title, unit, out):
    top, left, bottom = 40, x0 + 60, 40 + height
    xs = [r["objects"] for r in rows]
    ys = [r[k] for r in rows for k, _, _ in series if r.get(k, 0) > 0]
    lx0, lx1 = math.log10(min(xs)), math.log10(max(xs))
    ly0, ly1 = math.floor(math.log10(min(ys))), math.ceil(math.log10(max(ys)))
    if ly1 == ly0:
        ly1 += 1

    def px(x):
        return left + (math.log10(x) - lx0) / max(lx1 - lx0, 1e-9) * (width - 80)

    def py(y):
        return bottom - (math.log10(y) - ly0) / (ly1 - ly0) * height

    out.append('<text x="%d" y="22" font-size="14" font-weight="bold">%s</text>' % (left, title))
    out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#999"/>' % (left, top, width - 80, height))
    for e in range(int(ly0), int(ly1) + 1):
        y = py(10 ** e)
        out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#eee"/>' % (left, y, left + width - 80, y))
        out.append('<text x="%d" y="%.1f" font-size="11" text-anchor="end">%s</text>' % (left - 4, y + 4, "%g" % (10 ** e)))
    for x in sorted(set(xs)):
        out.append('<text x="%.1f" y="%d" font-size="11" text-anchor="middle">10^%d</text>' % (px(x), bottom + 16, round(math.log10(x))))
    out.append('<text x="%d" y="%d" font-size="11">objects (log)</text>' % (left + width - 160, bottom + 32))
    out.append('<text x="%d" y="%d" font-size="11" transform="rotate(-90 %d %d)">%s (log)</text>'
               % (x0 + 14, top + height // 2, x0 + 14, top + height // 2, unit))
    for key, label, colour in series:
        for family, dash in DASH.items():
            points = [(r["objects"], r[key]) for r in rows if r["family"] == family and r.get(key, 0) > 0]
            if not points:
                continue
            path = " ".join("%.1f,%.1f" % (px(x), py(y)) for x, y in points)
            out.append('<polyline points="%s" fill="none" stroke="%s" stroke-width="2" stroke-dasharray="%s"/>'
                       % (path, colour, dash))
            for r in rows:
                if r["family"] == family and r.get(key, 0) > 0:
                    hollow = key.startswith("ezdxf") and r.get("ezdxf_extrapolated")
                    out.append('<circle cx="%.1f" cy="%.1f" r="3" fill="%s" stroke="%s"/>'
                               % (px(r["objects"]), py(r[key]), "white" if hollow else colour, colour))
    for i, (_, label, colour) in enumerate(series):
        y = bottom + 52 + 16 * i
        out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"/>' % (left, y - 4, left + 24, y - 4, colour))
        out.append('<text x="%d" y="%d" font-size="11">%s</text>' % (left + 30, y, label))


def plot(rows, path):
    for r in rows:
        r["file_mib"] = r["mb"] * 1e6 / 2 ** 20
    width, height = 520, 300
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif">'
           % (2 * width + 20, height + 40 + 52 + 16 * len(TIME_SERIES) + 20),
           '<rect width="100%" height="100%" fill="white"/>']
    panel(rows, TIME_SERIES, 0, width, height, "Time against size", "seconds", out)
    panel(rows, MEMORY_SERIES, width + 20, width, height, "Peak memory against size", "MiB", out)
    note_y = height + 40 + 52 + 16 * len(TIME_SERIES) + 10
    others = [f for f in ("short", "mesh", "loose") if any(r["family"] == f for r in rows)]
    out.append('<text x="60" y="%d" font-size="11">solid: lines; dashed: arcs and polylines%s. '
               'Hollow dots: ezdxf drawn in proportion from the largest drawing it read.</text>'
               % (note_y, "".join("; %s: %s" % (DASH_NAMES[f], f) for f in others)))
    out.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    args = sys.argv[1:]
    options = {"--runs": "3", "--sizes": ",".join(map(str, SIZES)), "--ezdxf-max": "100000",
               "--seed": os.environ.get("JOIN_CURVE_BENCH_SEED", "1"), "--families": DEFAULT_FAMILIES}
    for name in list(options):
        if name in args:
            at = args.index(name)
            options[name] = args[at + 1]
            del args[at:at + 2]
    if len(args) < 2:
        print(__doc__)
        return 2
    hostsim, out_dir = args[0], args[1]
    peer = args[2] if len(args) > 2 else None
    runs, seed, ezdxf_max = int(options["--runs"]), int(options["--seed"]), int(options["--ezdxf-max"])
    sizes = [int(s) for s in options["--sizes"].split(",")]
    families = options["--families"].split(",")
    unknown = [f for f in families if f not in FAMILIES]
    if unknown:
        print("join_chains_benchmark: no family %s (there are %s)" % (", ".join(unknown), ", ".join(FAMILIES)),
              file=sys.stderr)
        return 2
    have_ezdxf = ezdxf_python()
    os.makedirs(out_dir, exist_ok=True)
    print("join_chains_benchmark: seed %d, %d runs a measure (medians), %d cores" % (seed, runs, os.cpu_count()))
    rows = []
    with tempfile.TemporaryDirectory(prefix="join_chains_benchmark_") as folder:
        for family in families:
            for objects in sizes:
                row = measure(hostsim, peer, folder, family, objects, runs, seed, ezdxf_max, have_ezdxf)
                rows.append(row)
                print("  %s %d: %s" % (family, objects, row["summary"]), flush=True)
    extrapolate_ezdxf(rows)
    print(table(rows))
    if not have_ezdxf:
        print("ezdxf's read skipped: python3-ezdxf is not installed")
    if not peer:
        print("GEOS's line merge skipped: line_merge_drawing was not built (libgeos-dev)")
    with open(os.path.join(out_dir, "join_chains.json"), "w") as f:
        json.dump(rows, f, indent=1)
    plot(rows, os.path.join(out_dir, "join_chains.svg"))
    print("wrote %s and %s" % (os.path.join(out_dir, "join_chains.json"), os.path.join(out_dir, "join_chains.svg")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
