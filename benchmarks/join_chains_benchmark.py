#!/usr/bin/env python3
"""hostsim --join-chains on a drawing of 100 000 segments in 1 000 closed
contours, read, joined and written as DXF, beside GEOS's line merge of the
same segments.

Each contour is a square of 100 unit segments drawn head to tail (LINE
entities), so every chain is a contour and the run makes 1 000 joins. The
drawing is generated into a temporary folder, removed afterwards. hostsim is
timed whole (best of RUNS) and by its --timings; GEOS's merge (through
line_merge_drawing, on the segments as hostsim's reader reads them) is timed
building its collection and merging it. The ratio is hostsim's command (every
chain found and joined) to GEOS's build and merge.

usage: join_chains_benchmark.py HOSTSIM [LINE_MERGE_DRAWING] [--runs N]
"""
import os
import re
import subprocess
import sys
import tempfile
import time

CONTOURS = 1000
SIDE = 25  # unit segments a side: 100 a contour
COLUMNS = 40


def drawing_text():
    out = ["0\nSECTION\n2\nENTITIES\n"]
    for k in range(CONTOURS):
        x, y = (k % COLUMNS) * (SIDE + 5.0), (k // COLUMNS) * (SIDE + 5.0)
        for dx, dy in ((1, 0), (0, 1), (-1, 0), (0, -1)):
            for _ in range(SIDE):
                out.append("0\nLINE\n8\nCONTOURS\n10\n%g\n20\n%g\n30\n0\n11\n%g\n21\n%g\n31\n0\n"
                           % (x, y, x + dx, y + dy))
                x, y = x + dx, y + dy
    out.append("0\nENDSEC\n0\nEOF\n")
    return "".join(out)


def main():
    args = sys.argv[1:]
    runs = 5
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    if not args:
        print(__doc__)
        return 2
    hostsim = args[0]
    peer = args[1] if len(args) > 1 else None
    with tempfile.TemporaryDirectory(prefix="join_chains_benchmark_") as folder:
        drawing = os.path.join(folder, "contours.dxf")
        joined = os.path.join(folder, "joined.dxf")
        with open(drawing, "w") as f:
            f.write(drawing_text())
        best_wall, best_timings, line = None, None, ""
        for _ in range(runs):
            start = time.perf_counter()
            run = subprocess.run([hostsim, drawing, "--join-chains", "--out", joined, "--quiet", "--timings"],
                                 capture_output=True, text=True)
            wall = time.perf_counter() - start
            if run.returncode != 0:
                print(run.stdout, run.stderr)
                return 1
            timings = re.search(r"timings: read (\S+) s, command (\S+) s, write (\S+) s", run.stderr)
            if best_wall is None or wall < best_wall:
                best_wall, best_timings, line = wall, [float(t) for t in timings.groups()], run.stdout.strip()
        print(line)
        print(f"{CONTOURS * 4 * SIDE} segments in {CONTOURS} closed contours, {os.path.getsize(drawing) / 1e6:.1f} MB "
              f"of DXF; best of {runs}")
        print(f"hostsim --join-chains: wall {best_wall:.3f} s; read {best_timings[0]:.3f} s, "
              f"command {best_timings[1]:.3f} s, write {best_timings[2]:.3f} s")
        if not peer:
            print("GEOS's line merge skipped: line_merge_drawing was not built (libgeos-dev)")
            return 0
        merged = subprocess.run([peer, drawing, str(runs)], capture_output=True, text=True)
        if merged.returncode != 0:
            print(merged.stdout, merged.stderr)
            return 1
        build, merge, lines = re.search(r"build (\S+) merge (\S+) lines (\d+)", merged.stdout).groups()
        geos = float(build) + float(merge)
        print(f"GEOS line merge: {lines} lines; collection built in {float(build):.3f} s, merged in "
              f"{float(merge):.3f} s")
        print(f"ratio, hostsim's command to GEOS's build and merge: {best_timings[1] / geos:.2f}; "
              f"hostsim's whole run (read, join, write) to it: {best_wall / geos:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
