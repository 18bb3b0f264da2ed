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
them when written back. Last, a table of small drawings is joined
and each joined entity compared with its members at many points, both ways,
through ezdxf's own geometry (its arcs, ellipses and B-spline evaluation):
within 1e-9 of the drawing's extent, or of the gap the join closed; a
SPLINE both as cubic spans and exactly (--dxf-splines rational).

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
    return condition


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
    circle = [e.dxf.handle for e in original.modelspace() if e.dxftype() == "CIRCLE"][0]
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
        points = [tuple(p) for p in joined[0]["points"]]
        at = [points.index(tuple(map(float, v))) if tuple(map(float, v)) in points else -1 for v in vertices]
        check(len(vertices) == 6 and e.is_closed and at == sorted(at) and -1 not in at,
              f"{label}: closed, a vertex a member, each one of the joined curve's points, exactly: {vertices}")
        members = [m for m in original.modelspace() if m.dxftype() != "TEXT" and m.dxf.handle != circle]
        compare_shapes(e, members, 1e-9 * 30, label)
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


# ---- A joined curve against its members, point by point ----

def pieces_of(e):
    """What entity e draws as pieces (kind, data), in world coordinates, by ezdxf's own geometry."""
    kind = e.dxftype()
    if kind in ("LWPOLYLINE", "POLYLINE"):
        return [p for v in e.virtual_entities() for p in pieces_of(v)]
    if kind == "LINE":
        return [("line", (Vec3(e.dxf.start), Vec3(e.dxf.end)))]
    if kind in ("ARC", "CIRCLE"):
        a0, a1 = (e.dxf.start_angle, e.dxf.end_angle) if kind == "ARC" else (0.0, 360.0)
        a0 %= 360
        a1 %= 360
        if a1 <= a0:
            a1 += 360
        return [("arc", (e, a0, a1))]
    if kind == "ELLIPSE":
        t0, t1 = e.dxf.start_param, e.dxf.end_param
        if t1 <= t0:
            t1 += 2 * math.pi
        return [("curve", (lambda t, e=e: next(iter(e.vertices([t]))), t0, t1))]
    if kind == "SPLINE":
        tool = e.construction_tool()
        knots = tool.knots()
        return [("curve", (tool.point, knots[tool.degree], knots[tool.count]))]
    raise AssertionError(kind)


def samples(piece, count=40):
    kind, data = piece
    if kind == "line":
        a, b = data
        return [a.lerp(b, k / count) for k in range(count + 1)]
    if kind == "arc":
        e, a0, a1 = data
        return list(e.vertices([a0 + (a1 - a0) * k / count for k in range(count + 1)]))
    f, t0, t1 = data
    return [Vec3(f(t0 + (t1 - t0) * k / count)) for k in range(count + 1)]


def distance_to(piece, p):
    """The distance of p from a piece: exact for lines and arcs, by search along any other curve."""
    kind, data = piece
    if kind == "line":
        a, b = data
        d = b - a
        t = 0.0 if d.magnitude == 0 else min(1.0, max(0.0, (p - a).dot(d) / d.magnitude_square))
        return (a + d * t - p).magnitude
    if kind == "arc":
        e, a0, a1 = data
        ocs = e.ocs()
        q = Vec3(ocs.from_wcs(p)) - Vec3(e.dxf.center)
        angle = math.degrees(math.atan2(q.y, q.x)) % 360
        while angle < a0:
            angle += 360
        if angle <= a1:
            return math.hypot(q.z, math.hypot(q.x, q.y) - e.dxf.radius)
        ends = list(e.vertices([a0, a1]))
        return min((Vec3(x) - p).magnitude for x in ends)
    f, t0, t1 = data
    n = 64
    ts = [t0 + (t1 - t0) * k / n for k in range(n + 1)]
    best = min(range(n + 1), key=lambda k: (Vec3(f(ts[k])) - p).magnitude)
    lo, hi = ts[max(best - 1, 0)], ts[min(best + 1, n)]
    g = (math.sqrt(5) - 1) / 2
    for _ in range(80):  # golden section: the curve is smooth near its nearest point
        a, b = hi - g * (hi - lo), lo + g * (hi - lo)
        if (Vec3(f(a)) - p).magnitude < (Vec3(f(b)) - p).magnitude:
            hi = b
        else:
            lo = a
    return (Vec3(f((lo + hi) / 2)) - p).magnitude


def compare_shapes(written, members, tol, label):
    """Every point of the written entity on a member, and every point of every member on it, within tol."""
    mine = pieces_of(written)
    theirs = [p for m in members for p in pieces_of(m)]
    off = max(min(distance_to(q, p) for q in theirs) for piece in mine for p in samples(piece))
    check(off <= tol, f"{label}: every point of the {written.dxftype()} on a member (off by {off:.3g}, within {tol:.3g})")
    off = max(min(distance_to(q, p) for q in mine) for piece in theirs for p in samples(piece))
    check(off <= tol, f"{label}: every point of every member on the {written.dxftype()} (off by {off:.3g})")


def small_drawings():
    """(name, version, make(msp), tolerance, the entity expected, its vertex count or None, closed)."""
    def line_arc(msp):
        msp.add_line((0, 0), (10, 0))
        msp.add_arc((10, 5), 5, 270, 90)  # (10, 0) round to (10, 10)

    def arc_backwards(msp):
        msp.add_line((0, 0), (10, 0))
        msp.add_arc((10, -5), 5, 0, 90)  # drawn from (15, -5) to (10, 0): joined clockwise
        msp.add_line((15, -5), (15, -10))

    def lone_circle(msp):
        msp.add_circle((3, 4), 2)

    def tilted_circle(msp):
        msp.add_circle((1, 2, 3), 2.5, dxfattribs={"extrusion": (0.3, -0.4, 0.8)})

    def ellipse_between_lines(msp):
        msp.add_line((12, 0), (5, 0))
        msp.add_ellipse((0, 0), (5, 0, 0), 0.5, 0, math.pi)  # (5, 0) over the top to (-5, 0)
        msp.add_line((-5, 0), (-12, 0))

    def spline_chain(msp):
        msp.add_open_spline([(0, 0), (2, 3), (5, -1), (7, 2)], degree=3)
        msp.add_rational_spline([(7, 2), (8, 4), (10, 3), (12, 0)], weights=[1, 2, 0.5, 1], degree=2)
        unclamped = msp.add_spline(dxfattribs={"degree": 3})
        unclamped.control_points = [(12, 0), (14, -3), (17, 0), (19, -2), (22, 1)]
        unclamped.knots = [0, 1, 2, 3, 4, 5, 6, 7, 8]
        tool = unclamped.construction_tool()
        start, end = tool.point(3), tool.point(5)
        msp.add_line((12, 0), start)
        msp.add_line(end, (end.x + 3, end.y, 0))
        msp.add_arc((end.x + 3, end.y + 2), 2, 270, 180)

    def mixed_planes(msp):
        from ezdxf.math import OCS
        msp.add_line((0, 0, 0), (10, 0, 0))
        ocs, normal = OCS((1, 0, 0)), (1, 0, 0)
        c = Vec3(ocs.from_wcs((10, 0, 5)))
        angle = lambda p: math.degrees(math.atan2(Vec3(ocs.from_wcs(p)).y - c.y, Vec3(ocs.from_wcs(p)).x - c.x))
        msp.add_arc(c, 5, angle((10, 0, 0)), angle((10, 0, 10)), dxfattribs={"extrusion": normal})
        msp.add_line((10, 0, 10), (0, 0, 10))

    def tilted_plane(msp):
        from ezdxf.math import OCS
        n = (0, 0.6, 0.8)
        p = msp.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0, 0, 0, 0), (4, 3, 0, 0, -0.3), (0, 3)], format="xyseb",
                               dxfattribs={"elevation": 1.5, "extrusion": n})
        ocs = OCS(n)
        msp.add_line(ocs.to_wcs((0, 3, 1.5)), ocs.to_wcs((-2, 5, 1.5)))
        msp.add_arc((-2, 7, 1.5), 2, 270, 90, dxfattribs={"extrusion": n})  # in the same plane

    def closed_outline(msp):
        msp.add_line((0, 0), (10, 0))
        msp.add_line((10, 8), (10, 0))
        msp.add_arc((8, 8), 2, 0, 90)
        msp.add_line((8, 10), (0, 10))
        msp.add_line((0, 10), (0, 0))

    def gap(msp):
        msp.add_line((0, 0), (10, 0))
        msp.add_arc((10, 5.0004), 5, 270, 90)  # starts 0.0004 above the line's end
        msp.add_line((10, 10.0004), (0, 10.0004))

    def arcs_drawn_down(msp):
        # Seen from below, as mirrored drawings have them: the object x axis is the world's -x.
        down = {"extrusion": (0, 0, -1)}
        msp.add_line((0, 0), (10, 0))
        msp.add_arc((-10, 5), 5, 90, 270, dxfattribs=down)  # (10, 0) out through (15, 5) to (10, 10)
        msp.add_line((10, 10), (0, 10))
        msp.add_arc((0, 15), 5, 270, 90, dxfattribs=down)  # (0, 10) out through (-5, 15) to (0, 20)

    def bulge_run_backwards(msp):
        msp.add_line((20, 5), (10, 0))  # meets the polyline at its last vertex
        msp.add_lwpolyline([(0, 0, 0, 0, 0), (4, 3, 0, 0, 0.5), (10, 0, 0, 0, 0)], format="xyseb")
        msp.add_line((0, 0), (-5, 0))

    def rational_end_weights(msp):
        # An exporter's NURBS and a quarter circle as a rational quadratic, neither's end weights 1.
        msp.add_line((-5, 0), (0, 0))
        msp.add_rational_spline([(0, 0), (2, 4), (6, 4), (8, 0)], weights=[3, 1, 2, 0.5], degree=3)
        msp.add_rational_spline([(8, 0), (12, 0), (12, 4)], weights=[2.5, 2.5 * math.sqrt(0.5), 2.5], degree=2)

    def closed_spline_arc(msp):
        msp.add_open_spline([(0, 0), (3, 4), (7, 4), (10, 0)], degree=3)
        msp.add_arc((5, 0.0003), 5, 180, 360)  # (0, 0.0003) down round to (10, 0.0003): gaps at both ends

    def lines_and_quadratics(msp):
        msp.add_line((0, 0), (10, 0))
        msp.add_open_spline([(10, 0), (12, 3), (15, -1), (18, 0)], degree=2)
        msp.add_line((18, 0), (18, 8))
        msp.add_open_spline([(18, 8), (15, 10), (12, 8)], degree=2)

    def r12_off_the_plane(msp):
        msp.add_line((0, 0, 0), (10, 0, 0))
        msp.add_line((10, 0, 0), (10, 0, 5))
        msp.add_line((10, 0, 5), (10, 5, 5))

    return [
        ("line-arc", "R2000", line_arc, 1e-6, "LWPOLYLINE", 3, False),
        ("arc run backwards", "R2000", arc_backwards, 1e-6, "LWPOLYLINE", 4, False),
        ("full circle joined to nothing", "R2000", lone_circle, 1e-6, "CIRCLE", None, None),
        ("tilted full circle", "R2013", tilted_circle, 1e-6, "CIRCLE", None, None),
        ("ellipse arc between lines", "R2000", ellipse_between_lines, 1e-6, "SPLINE", None, None),
        ("spline chain", "R2013", spline_chain, 1e-6, "SPLINE", None, None),
        ("mixed planes", "R2000", mixed_planes, 1e-6, "SPLINE", None, None),
        ("tilted plane", "R2010", tilted_plane, 1e-6, "LWPOLYLINE", 6, False),
        ("closed outline", "R2018", closed_outline, 1e-6, "LWPOLYLINE", 5, True),
        ("closed outline, R12", "R12", closed_outline, 1e-6, "POLYLINE", 5, True),
        ("arc run backwards, R12", "R12", arc_backwards, 1e-6, "POLYLINE", 4, False),
        ("a gap of 0.0004", "R2000", gap, 0.001, "LWPOLYLINE", 4, False),
        ("R12, not in one plane", "R12", r12_off_the_plane, 1e-6, "POLYLINE", 4, False),
        ("arcs drawn with the extrusion down", "R2000", arcs_drawn_down, 1e-6, "LWPOLYLINE", 5, False),
        ("arcs drawn with the extrusion down, R12", "R12", arcs_drawn_down, 1e-6, "POLYLINE", 5, False),
        ("a bulged segment run backwards", "R2000", bulge_run_backwards, 1e-6, "LWPOLYLINE", 5, False),
        ("rational members' end weights", "R2013", rational_end_weights, 1e-6, "SPLINE", None, None),
        ("a closed chain of a spline and an arc, gaps 0.0003", "R2013", closed_spline_arc, 0.001, "SPLINE", None, True),
        ("lines and quadratic splines", "R2000", lines_and_quadratics, 1e-6, "SPLINE", None, None),
    ]


def check_small_drawings(tmp):
    for name, version, make, tol, want, count, closed in small_drawings():
        # A SPLINE both ways: by default its conics and rational splines as cubic spans, and exactly.
        for form in (["cubic", "rational"] if want == "SPLINE" else ["cubic"]):
            check_small_drawing(tmp, name, version, make, tol, want, count, closed, form)


def check_small_drawing(tmp, name, version, make, tol, want, count, closed, form):
    label = f"{name} ({version}{', --dxf-splines ' + form if want == 'SPLINE' else ''})"
    doc = ezdxf.new(version)
    make(doc.modelspace())
    src, out = os.path.join(tmp, "small.dxf"), os.path.join(tmp, "small_out.dxf")
    doc.saveas(src)
    members = list(doc.modelspace())
    session = os.path.join(tmp, "small_session.json")
    with open(session, "w") as f:
        json.dump({"dialogs": [{"select": "all"}, {"tolerance": tol}, {"select": []}]}, f)
    r = run([src, "--session", session, "--out", out, "--dxf-splines", form])
    if not check(r.returncode == 0 and "1 joined curve created" in r.stdout, f"{label}: joins ({r.stdout})"):
        return
    written = ezdxf.readfile(out)
    auditor = written.audit()
    check(not auditor.has_errors, f"{label}: ezdxf's audit finds no error: {auditor.errors}")
    new = [e for e in written.modelspace() if e.dxf.layer == "JOINED"]
    if not check(len(new) == 1 and new[0].dxftype() == want,
                 f"{label}: one {want} on layer JOINED: {[e.dxftype() for e in new]}"):
        return
    e = new[0]
    if count is not None:
        n = len(e) if want == "LWPOLYLINE" else len(list(e.vertices))
        check(n == count, f"{label}: {count} vertices, not {n}")
        check(e.is_closed == closed, f"{label}: closed {closed}")
        if name == "tilted plane":
            bulges = [b for *_, b in e.get_points("xyb")]
            check(bulges[:3] == [0.5, 0, -0.3], f"{label}: the bulges as the drawing gave them: {bulges}")
        if name.startswith("R12, not"):
            check(e.is_3d_polyline, f"{label}: a 3D POLYLINE of its points (R12 has no SPLINE)")
    said = {"cubic": "SPLINE holds conics or rational splines as cubic spans", "rational": "SPLINE holds weights"}
    if want == "SPLINE":
        tool = e.construction_tool()
        check(tool.degree == 3, f"{label}: degree 3, which every reader draws, not {tool.degree}")
        planar = name != "mixed planes"
        check(bool(e.dxf.flags & 8) == planar and (not planar or Vec3(e.dxf.extrusion).isclose((0, 0, 1))),
              f"{label}: planar {planar}, in the plane z = 0: flags {e.dxf.flags}, normal {e.dxf.extrusion}")
        # A conic or a rational spline among the members: weights only when written exactly, and the run says which.
        rational = any(m.dxftype() in ("ARC", "ELLIPSE") or (m.dxftype() == "SPLINE" and len(set(m.weights)) > 1)
                       for m in members)
        check(bool(e.dxf.flags & 4) == (rational and form == "rational"),
              f"{label}: weights only when exact: flags {e.dxf.flags}")
        check((said[form] in r.stdout) == rational, f"{label}: the run says how it wrote them: {r.stdout}")
        if closed is not None:
            check(e.closed == closed, f"{label}: the closed flag {closed}: flags {e.dxf.flags}")
            ends = Vec3(e.control_points[0]), Vec3(e.control_points[-1])
            check((ends[0] == ends[1]) == closed, f"{label}: closes on itself {closed}: {ends}")
    else:
        check(not any(text in r.stdout for text in said.values()), f"{label}: no SPLINE to speak of: {r.stdout}")
    extent = max(abs(c) for m in members for piece in pieces_of(m) for p in samples(piece, 4) for c in p)
    gap = 0.0004 if "gap" in name else 0.0
    compare_shapes(e, members, gap + 1e-9 * extent, label)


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
        check_small_drawings(tmp)
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
