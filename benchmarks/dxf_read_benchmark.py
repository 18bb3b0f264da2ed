#!/usr/bin/env python3
"""hostsim reading a large drawing: time to read it, peak memory per object.

The drawing (R2000, written here as plain text) has 100 000 model-space
entities in the mix an exported outline drawing has: 60 % LINE, 25 % ARC (sweeps
of 20 to 180 degrees), 5 % CIRCLE, 5 % LWPOLYLINE (four segments, two of them
bulged) and 5 % TEXT, which is left out. hostsim reads it, runs the command
(which picks nothing) and writes nothing, under /usr/bin/time -v.

usage: dxf_read_benchmark.py HOSTSIM OUT_DIR [--seed N]
"""
import os
import random
import re
import subprocess
import sys

ENTITIES = 100000


def pair(out, code, value):
    out.append(f"{code:>3}\n{value}\n")


def drawing(rng):
    out = []
    for code, value in ((0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1015"), (9, "$HANDSEED"),
                        (5, "FFFFF"), (0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES")):
        pair(out, code, value)
    handle = 0x100
    kinds = ["LINE"] * 12 + ["ARC"] * 5 + ["CIRCLE", "LWPOLYLINE", "TEXT"]
    for i in range(ENTITIES):
        kind = kinds[i % len(kinds)]
        x, y = rng.uniform(-5e4, 5e4), rng.uniform(-5e4, 5e4)
        pair(out, 0, kind)
        pair(out, 5, f"{handle:X}")
        handle += 1
        pair(out, 8, f"LAYER{i % 7}")
        if kind == "LINE":
            for code, v in ((10, x), (20, y), (30, 0.0), (11, x + rng.uniform(-50, 50)), (21, y + rng.uniform(-50, 50)),
                            (31, 0.0)):
                pair(out, code, repr(v))
        elif kind in ("ARC", "CIRCLE"):
            for code, v in ((10, x), (20, y), (30, 0.0), (40, rng.uniform(1, 40))):
                pair(out, code, repr(v))
            if kind == "ARC":
                start = rng.uniform(0, 360)
                pair(out, 50, repr(start))
                pair(out, 51, repr((start + rng.uniform(20, 180)) % 360))
        elif kind == "LWPOLYLINE":
            pair(out, 90, 4)
            pair(out, 70, 0)
            for k, bulge in enumerate((0, 0.4, 0, -0.2)):
                pair(out, 10, repr(x + 10 * k))
                pair(out, 20, repr(y + (k % 2) * 5))
                if bulge:
                    pair(out, 42, repr(bulge))
        else:
            for code, v in ((10, x), (20, y), (40, 2.5)):
                pair(out, code, repr(v))
            pair(out, 1, f"NOTE {i}")
    pair(out, 0, "ENDSEC")
    pair(out, 0, "EOF")
    return "".join(out)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    hostsim, out_dir = sys.argv[1], sys.argv[2]
    seed = int(sys.argv[sys.argv.index("--seed") + 1]) if "--seed" in sys.argv else random.randrange(1 << 30)
    print(f"seed {seed}")
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, "drawing.dxf")
    with open(path, "w") as f:
        f.write(drawing(random.Random(seed)))

    run = subprocess.run(["/usr/bin/time", "-v", hostsim, path, "--timings"], capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        return 1
    summary = run.stdout.splitlines()[0]
    objects = int(re.search(r"(\d+) objects", summary).group(1))
    rss_kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
    timings = re.search(r"timings: read (\S+) s, command (\S+) s, write (\S+) s", run.stderr)
    print(summary[summary.index(": ") + 2:])
    print(f"entities {ENTITIES}, objects {objects}, drawing {os.path.getsize(path) / 1e6:.1f} MB")
    print(f"read {timings.group(1)} s (command {timings.group(2)} s)")
    print(f"peak memory {rss_kib / 1024:.1f} MiB, {rss_kib * 1024 / objects:.0f} bytes per object")
    return 0


if __name__ == "__main__":
    sys.exit(main())
