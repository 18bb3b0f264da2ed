#!/usr/bin/env python3
"""The curves hostsim joins, as LibreCAD draws them.

LibreCAD 2.2 draws a quadratic SPLINE without its knots or weights (a conic's
rational pieces come out a lopsided rounded square, corners smoothed over),
and any SPLINE with the closed flag as a uniform periodic one, whatever its
knots; a cubic it draws as it is. Small open chains of lines, arcs, ellipse
arcs, quadratic and rational splines are made with ezdxf and joined by
hostsim, both ways (--dxf-splines cubic and rational); the members alone
(a quadratic spline among them as ezdxf's polyline of it, which LibreCAD draws
right) and the joined curve alone are each printed by LibreCAD (dxf2pdf,
headless) and turned into pictures by pdftoppm, and every dark pixel of
either picture must have one of the other's within two pixels. Two small marks
far outside the curve give both drawings the same extents, so that both are
framed alike. A quadratic member printed as it is must not pass: the check
sees what LibreCAD makes of it.

usage: dxf_in_librecad.py HOSTSIM
Exits 77 (skipped) without ezdxf, librecad or pdftoppm.
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import ezdxf
except ImportError:
    print("skipped: python3-ezdxf is not installed (apt-get install python3-ezdxf)")
    sys.exit(77)
for tool, package in (("librecad", "librecad"), ("pdftoppm", "poppler-utils")):
    if not shutil.which(tool):
        print(f"skipped: {tool} is not installed (apt-get install {package})")
        sys.exit(77)

HOSTSIM = sys.argv[1]
PRINT_SECONDS = 30  # LibreCAD prints a small drawing in well under a second; some quadratic splines never finish
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)
    return condition


def new_drawing():
    doc = ezdxf.new("R2013")
    doc.units = 4  # millimetres: LibreCAD sizes its paper in the drawing's units
    return doc


def framed(msp):
    """The two marks that give a drawing its extents: (-20, -20) to (40, 30)."""
    for x, y in ((-20, -20), (40, 30)):
        msp.add_line((x - 0.5, y), (x + 0.5, y))


def ellipse_between_lines(msp):
    msp.add_line((12, 0), (5, 0))
    msp.add_ellipse((0, 0), (5, 0, 0), 0.5, 0, math.pi)
    msp.add_line((-5, 0), (-12, 0))


def lines_and_quadratics(msp):
    msp.add_line((0, 0), (10, 0))
    msp.add_open_spline([(10, 0), (12, 3), (15, -1), (18, 0)], degree=2)
    msp.add_line((18, 0), (18, 8))
    msp.add_open_spline([(18, 8), (15, 10), (12, 8)], degree=2)


def rational_quarter_circle(msp):
    # A conic as an exporter writes one: a rational quadratic, its end weights not 1.
    msp.add_line((-5, 0), (0, 0))
    msp.add_rational_spline([(0, 0), (10, 0), (10, 10)], weights=[2, 2 * math.sqrt(0.5), 2], degree=2)
    msp.add_line((10, 10), (10, 20))


def spline_and_arcs(msp):
    msp.add_open_spline([(0, 0), (2, 3), (5, -1), (7, 2)], degree=3)
    msp.add_arc((7, 4), 2, 270, 90)
    msp.add_ellipse((7, 9), (0, 3, 0), 0.5, math.pi, 2 * math.pi)  # (7, 6) round by the left to (7, 12)


def dark_pixels(pdf, tmp):
    """The dark pixels of the PDF's one page, at 50 dots an inch, as a set of (x, y)."""
    stem = os.path.join(tmp, "page")
    subprocess.run(["pdftoppm", "-gray", "-r", "50", "-singlefile", pdf, stem], check=True, capture_output=True)
    with open(stem + ".pgm", "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:  # P5, width, height, largest value; comments never come from pdftoppm
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    width = int(fields[1])
    pixels = data[at + 1:]
    return {(i % width, i // width) for i, v in enumerate(pixels) if v < 128}


def printed(doc, name, tmp):
    """The dark pixels of `doc` as LibreCAD prints it; None when it does not finish in time."""
    path = os.path.join(tmp, name + ".dxf")
    pdf = os.path.join(tmp, name + ".pdf")
    doc.saveas(path)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=tmp, HOME=tmp)
    try:
        subprocess.run(["librecad", "dxf2pdf", "-a", "-o", pdf, path], env=env, capture_output=True,
                       timeout=PRINT_SECONDS, cwd=tmp)
    except subprocess.TimeoutExpired:
        return None
    if not os.path.exists(pdf):
        return None
    return dark_pixels(pdf, tmp)


def unmatched(a, b, reach=2):
    """How many pixels of a have none of b within `reach` pixels."""
    near = [(dx, dy) for dx in range(-reach, reach + 1) for dy in range(-reach, reach + 1)]
    return sum(1 for x, y in a if not any((x + dx, y + dy) in b for dx, dy in near))


def as_drawn_right(doc):
    """doc with each quadratic SPLINE as ezdxf's polyline of it, within 1e-4: what LibreCAD draws right."""
    msp = doc.modelspace()
    for e in list(msp):
        if e.dxftype() == "SPLINE" and e.dxf.degree == 2:
            msp.add_polyline3d(list(e.flattening(1e-4)))
            msp.delete_entity(e)
    return doc


def joined_alone(path):
    """The drawing hostsim wrote, with only its joined curve (and the marks, which stay on their layer)."""
    doc = ezdxf.readfile(path)
    msp = doc.modelspace()
    for e in list(msp):
        if e.dxf.layer != "JOINED":
            msp.delete_entity(e)
    framed(msp)
    return doc


def compare(name, make, tmp, form):
    """How many pixels of the joined curve lie off its members, of theirs off it, and theirs in all, as
    LibreCAD prints them; with no form, the members printed as they are against the joined curve exact."""
    src, out = os.path.join(tmp, "members.dxf"), os.path.join(tmp, "joined.dxf")
    doc = new_drawing()
    make(doc.modelspace())
    doc.saveas(src)
    session = os.path.join(tmp, "session.json")
    with open(session, "w") as f:
        json.dump({"dialogs": [{"select": "all"}, {"tolerance": 1e-6}, {"select": []}]}, f)
    r = subprocess.run([HOSTSIM, src, "--session", session, "--out", out, "--dxf-splines", form or "rational", "--quiet"],
                       capture_output=True, text=True)
    if not check(r.returncode == 0 and "1 joined curve created" in r.stdout, f"{name}: joins ({r.stdout} {r.stderr})"):
        return None
    framed(doc.modelspace())
    members = printed(as_drawn_right(doc) if form else doc, "members_printed", tmp)
    if members is None:
        print(f"note: {name}: LibreCAD did not print the members in {PRINT_SECONDS} s; not compared")
        return None
    joined = printed(joined_alone(out), "joined_printed", tmp)
    if not check(joined is not None, f"{name} ({form}): LibreCAD prints the joined curve within {PRINT_SECONDS} s"):
        return None
    return unmatched(joined, members), unmatched(members, joined), len(members)


def main():
    with tempfile.TemporaryDirectory(prefix="dxf_in_librecad_") as tmp:
        for name, make in (("an ellipse arc between lines", ellipse_between_lines),
                           ("lines and quadratic splines", lines_and_quadratics),
                           ("a rational quarter circle between lines", rational_quarter_circle),
                           ("a spline, an arc and an ellipse arc", spline_and_arcs)):
            for form in ("cubic", "rational"):
                got = compare(name, make, tmp, form)
                if got:
                    extra, missing, total = got
                    check(extra <= 2 and missing <= 2 and total > 100,
                          f"{name} (--dxf-splines {form}): LibreCAD draws the joined curve as its members: {extra} "
                          f"of its pixels off them, {missing} of theirs off it ({total} in all)")
        got = compare("a rational quarter circle between lines", rational_quarter_circle, tmp, None)
        if got:
            check(got[1] > 20, f"the check sees what LibreCAD makes of a quadratic member: only {got[1]} pixels off")
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
