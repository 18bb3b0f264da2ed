#!/usr/bin/env python3
"""hostsim's DXF reader and writer checked against an independent one, ezdxf.

Drawings are made with ezdxf (R12 and R2013, every entity kind hostsim reads
and some it leaves out), read by hostsim, and the part it writes compared with
ezdxf's own geometry: lines and ends exactly, arcs, ellipses and splines point by
point, polylines and block inserts through ezdxf's explosion of them into
lines and arcs. Then a session joins a contour, and the drawing hostsim writes
is read back by ezdxf: nothing original lost, the joined curve's vertices, its
layer, handles above all others. A drawing with groups between its sections,
as dxflib 2.0 writes them, is read as ezdxf's recovery reads it, and keeps
them when written back.

usage: dxf_against_ezdxf.py HOSTSIM
Exits 77 (skipped) when ezdxf cannot be imported.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

try:
    import ezdxf
    from ezdxf import recover
    from ezdxf.math import Vec3
except ImportError:
    print("skipped: python3-ezdxf is not installed (apt-get install python3-ezdxf)")
    sys.exit(77)

HOSTSIM = sys.argv[1]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def close(a, b, tol=1e-9):
    return (Vec3(a) - Vec3(b)).magnitude <= tol * max(1.0, Vec3(a).magnitude, Vec3(b).magnitude)


def run(args):
    r = subprocess.run([HOSTSIM] + args, capture_output=True, text=True)
    if r.returncode != 0:
        print(r.stdout, r.stderr)
    return r


def read_part(dxf_path, tmp):
    out = os.path.join(tmp, "part.json")
    r = run([dxf_path, "--out", out])
    check(r.returncode == 0, f"hostsim reads {dxf_path}: {r.stderr}")
    with open(out) as f:
        return json.load(f)["objects"], r.stdout


def exploded(entity):
    """ezdxf's own view of what an entity draws: lines, arcs, ellipses, splines, points."""
    kind = entity.dxftype()
    if kind in ("LWPOLYLINE", "POLYLINE"):
        return list(entity.virtual_entities())
    if kind == "INSERT":
        parts = []
        for copy in entity.multi_insert():
            for e in copy.virtual_entities():
                parts += exploded(e)
        return parts
    return [entity]


def expected_ends(e):
    kind = e.dxftype()
    if kind == "LINE":
        return Vec3(e.dxf.start), Vec3(e.dxf.end)
    if kind == "POINT":
        return Vec3(e.dxf.location), Vec3(e.dxf.location)
    if kind == "ARC":
        return e.start_point, e.end_point
    if kind == "CIRCLE":
        p = list(e.vertices([0]))[0]
        return p, p
    if kind == "ELLIPSE":
        return e.start_point, e.end_point
    raise AssertionError(kind)


def on_curve(e, points):
    """The largest distance of `points` from the curve of entity e, as ezdxf sees it."""
    kind = e.dxftype()
    worst = 0.0
    if kind in ("ARC", "CIRCLE"):
        center = e.ocs().to_wcs(e.dxf.center)
        for p in points:
            worst = max(worst, abs((Vec3(p) - center).magnitude - e.dxf.radius))
    elif kind == "ELLIPSE":
        c, major = Vec3(e.dxf.center), Vec3(e.dxf.major_axis)
        minor = e.minor_axis
        for p in points:
            d = Vec3(p) - c
            u, v = d.dot(major) / major.magnitude_square, d.dot(minor) / minor.magnitude_square
            worst = max(worst, abs(math.hypot(u, v) - 1) * major.magnitude)
    return worst


def compare_entities(doc, objects, label):
    """Every model-space entity against the objects hostsim made of it, in order."""
    i = 0
    for entity in doc.modelspace():
        kind = entity.dxftype()
        if kind in ("TEXT", "MTEXT", "HATCH", "DIMENSION"):
            continue
        if kind == "SPLINE":
            obj = objects[i]
            i += 1
            check(obj["type"] == "spline", f"{label}: SPLINE is a spline")
            tool = entity.construction_tool()
            if entity.control_point_count():
                check(close(obj["points"][0], entity.control_points[0], 0) and
                      close(obj["points"][-1], entity.control_points[-1], 0), f"{label}: SPLINE ends exact")
                knots = tool.knots()
                lo, hi = knots[tool.degree], knots[tool.count]
                n = len(obj["points"]) - 1
                worst = max((Vec3(p) - tool.point(lo + (hi - lo) * k / n)).magnitude
                            for k, p in enumerate(obj["points"]))
                check(worst < 1e-9, f"{label}: SPLINE on ezdxf's curve (off by {worst})")
            else:
                fit = [Vec3(p) for p in entity.fit_points]
                check(all(any(close(p, f, 1e-12) for p in obj["points"]) for f in fit),
                      f"{label}: SPLINE passes through its fit points")
            continue
        for part in exploded(entity):
            k = part.dxftype()
            if k in ("TEXT", "MTEXT", "ATTRIB", "ATTDEF"):
                continue
            if k == "LINE" and Vec3(part.dxf.start) == Vec3(part.dxf.end) and kind != "LINE":
                continue  # a zero-length polyline segment: left out
            obj = objects[i]
            i += 1
            want = {"LINE": "line", "ARC": "arc", "CIRCLE": "arc", "ELLIPSE": "conic", "POINT": "point"}[k]
            check(obj["type"] == want, f"{label}: {kind}/{k} is a {want}, not {obj['type']}")
            first, last = Vec3(obj["points"][0]), Vec3(obj["points"][-1])
            a, b = expected_ends(part)
            if k == "CIRCLE" and kind == "INSERT":
                ok = first == last  # where a turned circle starts is its own affair
            elif kind in ("LWPOLYLINE", "POLYLINE") and k == "ARC":
                # ezdxf draws every arc counter-clockwise; the segment runs from its vertex.
                ok = (close(first, a) and close(last, b)) or (close(first, b) and close(last, a))
            else:
                ok = close(first, a) and close(last, b)
            check(ok, f"{label}: {kind}/{k} ends {first}, {last}; ezdxf {a}, {b}")
            if k == "LINE" and kind == "LINE":
                check(first == a and last == b, f"{label}: LINE ends read exactly")
            worst = on_curve(part, obj["points"])
            check(worst < 1e-9, f"{label}: {kind}/{k} points on ezdxf's curve (off by {worst})")
            if kind == entity.dxftype() and part is entity and kind != "INSERT":
                check(obj["tag"] == int(entity.dxf.handle, 16), f"{label}: {kind} tagged by its handle")
    check(i == len(objects), f"{label}: {len(objects)} objects for {i} expected")


def r2013_drawing(path):
    doc = ezdxf.new("R2013")
    msp = doc.modelspace()
    doc.layers.add("EDGE")
    msp.add_line((232.6837915588633, 1e7 + 0.123456789, 0), (-3.3e-5, 7, 1.25))
    msp.add_arc((10, 5), 3, 30, 200)
    msp.add_arc((10, 5), 3, 300, 45, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_arc((1, 2), 4, 10, 80, dxfattribs={"extrusion": (0.3, -0.4, 0.8)})
    msp.add_circle((4, 4, 2), 2.5, dxfattribs={"extrusion": (0.01, 0.005, 1)})
    msp.add_ellipse((0, 0), (5, 1, 0), 0.4)
    msp.add_ellipse((3, 1, 2), (0, 2, 1), 0.5, 0.3, 2.5)
    msp.add_open_spline([(0, 0), (2, 3), (5, -1), (7, 2), (9, 0)], degree=3)
    msp.add_rational_spline([(0, 0), (1, 2, 1), (3, 2), (4, 0)], weights=[1, 3, 0.5, 1], degree=2)
    msp.add_spline([(0, 0), (1, 1), (3, 0), (4, 2)])
    msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0, 0, 0, 0), (4, 3, 0, 0, -0.3), (0, 3, 0, 0, 0), (0, 3, 0, 0, 0)],
                       format="xyseb", close=True, dxfattribs={"elevation": 1.5, "extrusion": (0, 0.6, 0.8)})
    p2 = msp.add_polyline2d([(0, 0), (2, 0), (2, 2)], close=True)
    p2.vertices[1].dxf.bulge = 1
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 6)])
    inner = doc.blocks.new("INNER", base_point=(1, 1))
    inner.add_line((1, 1), (2, 1))
    inner.add_arc((1, 1), 1, 0, 90, dxfattribs={"layer": "EDGE"})
    outer = doc.blocks.new("OUTER")
    outer.add_blockref("INNER", (5, 0), dxfattribs={"rotation": 30, "xscale": 2, "yscale": 2})
    outer.add_circle((0, 0), 1)
    outer.add_text("label")
    msp.add_blockref("OUTER", (20, 20), dxfattribs={"rotation": 45})
    msp.add_blockref("INNER", (-20, 0), dxfattribs={"xscale": 1, "yscale": 3})  # the arc becomes an ellipse
    mi = msp.add_blockref("INNER", (0, -20))
    mi.grid(size=(2, 3), spacing=(5, 7))
    tagged = doc.blocks.new("TAGGED")
    tagged.add_line((0, 0), (3, 0))
    tagged.add_attdef("PART", (0, 1))
    msp.add_blockref("TAGGED", (40, 0)).add_auto_attribs({"PART": "B-12"})
    msp.add_linear_dim(base=(0, 30), p1=(0, 25), p2=(10, 25)).render()
    msp.add_point((1, 2, 3))
    msp.add_text("left out")
    msp.add_mtext("left out too")
    hatch = msp.add_hatch()
    hatch.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)])
    doc.saveas(path)
    return doc


def r12_drawing(path):
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_line((0, 0), (1.1, 0.1))
    msp.add_arc((0, 0), 2, 0, 135)
    msp.add_circle((1, 1), 1)
    p = msp.add_polyline2d([(0, 0), (3, 0), (3, 3)])
    p.vertices[0].dxf.bulge = -0.4
    block = doc.blocks.new("B")
    block.add_line((0, 0), (1, 0))
    block.add_arc((0, 0), 1, 0, 180)
    msp.add_blockref("B", (10, 10), dxfattribs={"rotation": 90})
    msp.add_blockref("B", (20, 10), dxfattribs={"xscale": -1})
    doc.saveas(path)
    return doc


def contour_drawing(path, version):
    """A square with a rounded corner, in pieces; and a stray circle."""
    doc = ezdxf.new(version)
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_line((10, 8), (10, 0))   # drawn backwards
    msp.add_arc((8, 8), 2, 0, 90)
    msp.add_line((8, 10), (0, 10))
    p = msp.add_polyline2d([(0, 10), (0, 5), (0, 0)])
    p.vertices[0].dxf.bulge = 0.2
    msp.add_circle((30, 30), 1)
    msp.add_text("a note")
    doc.saveas(path)
    return doc


def handles_in(path):
    """{handle: type} of everything the file itself gives a handle (ezdxf gives more on loading)."""
    with open(path) as f:
        lines = f.read().splitlines()
    found, section, kind = {}, "", ""
    for i in range(0, len(lines) - 1, 2):
        code, value = int(lines[i]), lines[i + 1].strip()
        if code == 0:
            kind = value
        elif code == 2 and kind == "SECTION":
            section, kind = value, ""
        elif (code == 105 or (code == 5 and kind != "DIMSTYLE")) and section != "HEADER":
            found[value] = kind
    return found


def check_written(tmp, version):
    label = f"written {version}"
    src = os.path.join(tmp, f"contour_{version}.dxf")
    original = contour_drawing(src, version)
    before = handles_in(src)
    session = os.path.join(tmp, "session.json")
    with open(session, "w") as f:
        json.dump({"dialogs": [{"select": {"window": [-5, -5, 15, 15]}}, {"tolerance": 1e-9}, {"select": []}]}, f)
    out_dxf, out_json = os.path.join(tmp, f"out_{version}.dxf"), os.path.join(tmp, f"out_{version}.json")
    for out in (out_dxf, out_json):
        r = run([src, "--session", session, "--out", out, "--quiet"])
        check(r.returncode == 0 and "1 joined curve created" in r.stdout, f"{label}: the contour joins ({r.stdout})")
    with open(out_json) as f:
        joined = [o for o in json.load(f)["objects"] if "joined_from" in o]
    check(len(joined) == 1, f"{label}: one joined curve")

    doc = ezdxf.readfile(out_dxf)
    auditor = doc.audit()
    check(not auditor.has_errors, f"{label}: ezdxf's audit finds no error: {auditor.errors}")
    after = handles_in(out_dxf)
    check(all(after.get(h) == t for h, t in before.items()), f"{label}: every original entity is kept")
    counts = {}
    for e in doc.modelspace():
        counts[e.dxftype()] = counts.get(e.dxftype(), 0) + 1
    new = [e for e in doc.modelspace() if e.dxf.layer == "JOINED"]
    want_type = "POLYLINE" if version == "R12" else "LWPOLYLINE"
    check(len(new) == 1 and new[0].dxftype() == want_type, f"{label}: one {want_type} on layer JOINED: {counts}")
    check(sum(counts.values()) == len(list(original.modelspace())) + 1, f"{label}: one entity more: {counts}")
    check("JOINED" in doc.layers, f"{label}: JOINED in the layer table")
    if new and joined:
        e = new[0]
        vertices = [tuple(v.dxf.location) for v in e.vertices] if want_type == "POLYLINE" else \
            [(x, y, e.dxf.elevation) for x, y in e.get_points("xy")]
        check([tuple(p) for p in joined[0]["points"]] == [tuple(map(float, v)) for v in vertices],
              f"{label}: the polyline's vertices are the joined curve's points, exactly")
    if before:
        seed = int(doc.header["$HANDSEED"], 16)
        check(all(int(h, 16) < seed for h in after), f"{label}: $HANDSEED above every handle")


def with_stray_header(src, dst):
    """src as dxflib 2.0 writes a drawing: the HEADER ended after $ACADVER and
    $HANDSEED, the other variables after its ENDSEC, with an ENDSEC of their
    own. Returns the stray text, its first line and how many groups it has."""
    with open(src, newline="") as f:
        lines = f.read().split("\n")
    pairs = [(lines[i], lines[i + 1]) for i in range(0, len(lines) - 1, 2)]
    begin = next(i for i, (c, v) in enumerate(pairs) if c.strip() == "2" and v.strip() == "HEADER") + 1
    end = next(i for i in range(begin, len(pairs)) if pairs[i][0].strip() == "0")
    variables, kept = [], []
    for pair in pairs[begin:end]:
        if pair[0].strip() == "9":
            variables.append([])
        variables[-1].append(pair)
    for v in variables:
        (kept if v[0][1].strip() in ("$ACADVER", "$HANDSEED") else []).extend(v)
    stray = [p for v in variables if v[0][1].strip() not in ("$ACADVER", "$HANDSEED") for p in v] + [pairs[end]]
    out = pairs[:begin] + kept + [pairs[end]] + stray + pairs[end + 1:]
    text = "".join(c + "\n" + v + "\n" for c, v in out)
    with open(dst, "w", newline="") as f:
        f.write(text)
    first_line = 2 * (begin + len(kept) + 1) + 1
    return "".join(c + "\n" + v + "\n" for c, v in stray), first_line, len(stray)


def check_stray_header(tmp):
    """Groups between sections: ezdxf's recovery reads them, and so does hostsim,
    with one warning; a drawing written back keeps them as they were."""
    label = "stray header groups"
    src, path = os.path.join(tmp, "stray_src.dxf"), os.path.join(tmp, "stray.dxf")
    contour_drawing(src, "R2000")
    stray, line, count = with_stray_header(src, path)
    try:
        ezdxf.readfile(path)
        check(False, f"{label}: ezdxf's strict reader refuses the drawing")
    except ezdxf.DXFStructureError:
        pass
    doc, auditor = recover.readfile(path)
    check(doc.header.get("$LTSCALE") is not None, f"{label}: ezdxf's recovery takes the stray variables")
    objects, printed = read_part(path, tmp)
    compare_entities(doc, objects, label)
    warnings = [l for l in printed.splitlines() if "warning:" in l]
    check(warnings == [f"{path}:{line}: warning: {count} groups stand between two sections, after an ENDSEC: "
                       "passed over"], f"{label}: one warning at line {line} for {count} groups: {printed}")

    session = os.path.join(tmp, "stray_session.json")
    with open(session, "w") as f:
        json.dump({"dialogs": [{"select": {"window": [-5, -5, 15, 15]}}, {"tolerance": 1e-9}, {"select": []}]}, f)
    out = os.path.join(tmp, "stray_out.dxf")
    r = run([path, "--session", session, "--out", out, "--quiet"])
    check(r.returncode == 0 and "1 joined curve created" in r.stdout, f"{label}: the contour joins ({r.stdout})")
    with open(out, newline="") as f:
        written = f.read()
    header_end = written.find("ENDSEC\n") + len("ENDSEC\n")
    check(written[header_end:header_end + len(stray)] == stray, f"{label}: the stray groups written as they were")
    again, _ = recover.readfile(out)
    joined = [e for e in again.modelspace() if e.dxf.layer == "JOINED"]
    check(len(joined) == 1 and joined[0].dxftype() == "LWPOLYLINE", f"{label}: ezdxf recovers the joined curve")


def main():
    with tempfile.TemporaryDirectory(prefix="dxf_against_ezdxf_") as tmp:
        for name, make in (("r2013", r2013_drawing), ("r12", r12_drawing)):
            path = os.path.join(tmp, name + ".dxf")
            doc = make(path)
            objects, printed = read_part(path, tmp)
            compare_entities(doc, objects, name)
            if name == "r2013":
                check("left out: 1 ATTRIB, 1 DIMENSION, 1 HATCH, 1 MTEXT, 2 TEXT, 1 zero-length polyline segment;"
                      in printed,
                      f"{name}: what was left out is said: {printed}")
                # The same drawing with CR LF line ends and a paper space that has entities of its own.
                doc.layout("Layout1").add_line((0, 0), (100, 100))
                doc.saveas(path)
                with open(path, newline="") as f:
                    text = f.read()
                crlf = os.path.join(tmp, name + "_crlf.dxf")
                with open(crlf, "w", newline="") as f:
                    f.write(text.replace("\r\n", "\n").replace("\n", "\r\n"))
                again, printed = read_part(crlf, tmp)
                # (Tags above every handle move up past the new line's handle: compare the rest.)
                shape = lambda objs: [(o["type"], o["points"], o.get("layer")) for o in objs]
                check(shape(again) == shape(objects), f"{name}: CR LF and a paper space change nothing in model space")
                check("1 LINE in paper space" in printed, f"{name}: the paper space's line is left out: {printed}")
        for version in ("R12", "R2000", "R2010", "R2018"):
            check_written(tmp, version)
        check_stray_header(tmp)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
