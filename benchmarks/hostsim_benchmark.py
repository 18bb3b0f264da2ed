#!/usr/bin/env python3
"""The whole command through hostsim on a large part: wall time, peak memory,
and how they split between reading the part, the command, and writing.

The part has 100 closed contours of 1000 segments each (100 000 objects). The
segments of contour k leave gaps of exactly k/1024 between them, and the
session picks each contour in random order in one pass, with that gap as its
tolerance, so every join is made at exactly the tolerance.

usage: hostsim_benchmark.py HOSTSIM OUT_DIR [--seed N]

The seed of the random picks is printed; --seed, or JOIN_CURVE_BENCH_SEED in
the environment, repeats a run's picks.
"""
import json
import os
import random
import re
import subprocess
import sys

CONTOURS = 100
SIDE = 250  # segments per side of a square contour: 1000 a contour


def contour(k, tag0, origin):
    """Segments of contour k, tags from tag0: a square, each side SIDE unit steps."""
    gap = k / 1024.0
    objects = []
    ox, oy = origin
    directions = [(1, 0), (0, 1), (-1, 0), (0, -1)]
    x, y = ox, oy
    tag = tag0
    for dx, dy in directions:
        for _ in range(SIDE):
            nx, ny = x + dx, y + dy
            # The segment stops short by the gap; the next one starts on the corner.
            end = (nx - dx * gap, ny - dy * gap)
            objects.append({"tag": tag, "type": "line", "points": [[x, y, 0], [end[0], end[1], 0]]})
            tag += 1
            x, y = nx, ny
    return objects, gap


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    hostsim, out_dir = sys.argv[1], sys.argv[2]
    seed_text = os.environ.get("JOIN_CURVE_BENCH_SEED")
    if "--seed" in sys.argv:
        at = sys.argv.index("--seed")
        seed_text = sys.argv[at + 1] if at + 1 < len(sys.argv) else ""
    if seed_text is None:
        seed = random.randrange(1 << 30)
    elif seed_text.isdigit():
        seed = int(seed_text)
    else:
        print(f"hostsim_benchmark.py: \"{seed_text}\" is not a seed (a whole number)", file=sys.stderr)
        return 2
    rng = random.Random(seed)
    print(f"seed {seed} (repeat with --seed {seed})")
    os.makedirs(out_dir, exist_ok=True)

    objects, dialogs = [], []
    for k in range(1, CONTOURS + 1):
        origin = (((k - 1) % 10) * 300.0, ((k - 1) // 10) * 300.0)
        segments, gap = contour(k, len(objects) + 1, origin)
        objects += segments
        picks = [s["tag"] for s in segments]
        rng.shuffle(picks)
        dialogs += [{"select": picks}, {"tolerance": gap}]
    dialogs.append({"select": []})

    part_path = os.path.join(out_dir, "contours.json")
    session_path = os.path.join(out_dir, "contours.session.json")
    out_path = os.path.join(out_dir, "contours.out.json")
    with open(part_path, "w") as f:
        json.dump({"distance_tolerance": CONTOURS / 1024.0, "objects": objects}, f)
    with open(session_path, "w") as f:
        json.dump({"dialogs": dialogs}, f)

    run = subprocess.run(["/usr/bin/time", "-v", hostsim, part_path, "--session", session_path,
                          "--out", out_path, "--quiet", "--timings"],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(run.stdout, run.stderr)
        return 1
    wall = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", run.stderr).group(1)
    rss_kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1))
    timings = re.search(r"timings: read (\S+) s, command (\S+) s, write (\S+) s", run.stderr)
    print(run.stdout.strip())
    print(f"objects {len(objects)}, part file {os.path.getsize(part_path) / 1e6:.1f} MB")
    print(f"wall {wall}; read {timings.group(1)} s, command {timings.group(2)} s, write {timings.group(3)} s")
    print(f"peak memory {rss_kib / 1024:.1f} MiB, {rss_kib * 1024 / len(objects):.0f} bytes per object")
    return 0


if __name__ == "__main__":
    sys.exit(main())
