#!/usr/bin/env python3
"""Writes examples/bracket.dxf: a bent sheet-metal bracket, drawn as a drafter would.

Left, its side view: the profile of the bent 3 mm sheet, in pieces as CAD
exports leave it (lines drawn either way round, an arc, a bulged LWPOLYLINE and
an old-style POLYLINE), with the bend's centre marked by a point. Right, the
flat view: a closed outline, a hole, a slot block inserted twice, and text.

Made with ezdxf (python3-ezdxf); run it again only to change the drawing, then
rewrite the expected reports (the update_example_reports target).

usage: bracket_drawing.py OUT.dxf
"""
import math
import sys

import ezdxf


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "bracket.dxf"
    doc = ezdxf.new("R2000")
    for name, color in (("PROFILE", 7), ("FLAT", 7), ("HOLES", 3), ("CENTER", 1), ("TEXT", 2)):
        doc.layers.add(name, color=color)
    msp = doc.modelspace()
    quarter = math.tan(math.radians(90) / 4)  # the bulge of a quarter circle

    # Side view: the bent sheet's profile, inner bend radius 3, outer 6.
    profile = {"layer": "PROFILE"}
    msp.add_lwpolyline([(3, 6, 0, 0, 0), (3, 50, 0, 0, 1), (0, 50, 0, 0, 0)], format="xyseb",
                       dxfattribs=profile)                                    # inner leg, rounded top
    msp.add_line((0, 6), (0, 50), dxfattribs=profile)                         # outer leg, drawn upwards
    bend = msp.add_polyline2d([(0, 6), (6, 0), (60, 0), (60, 3)], dxfattribs=profile)
    bend.vertices[0].dxf.bulge = quarter                                      # the outer bend
    msp.add_line((60, 3), (6, 3), dxfattribs=profile)                         # the foot's top
    msp.add_arc((6, 6), 3, 180, 270, dxfattribs=profile)                      # the inner bend
    msp.add_point((6, 6), dxfattribs={"layer": "CENTER"})                     # the bend's centre

    # Flat view of the foot: outline, a hole, two slots.
    msp.add_lwpolyline([(100, 0), (160, 0), (160, 40), (100, 40)], close=True, dxfattribs={"layer": "FLAT"})
    msp.add_circle((130, 20), 4, dxfattribs={"layer": "HOLES"})
    slot = doc.blocks.new("SLOT")
    slot.add_line((-2, -2), (2, -2))
    slot.add_arc((2, 0), 2, 270, 90)
    slot.add_line((2, 2), (-2, 2))
    slot.add_arc((-2, 0), 2, 90, 270)
    msp.add_blockref("SLOT", (112, 20), dxfattribs={"layer": "HOLES"})
    msp.add_blockref("SLOT", (148, 20), dxfattribs={"layer": "HOLES", "rotation": 90})

    msp.add_text("BRACKET B-12   S235, t = 3", dxfattribs={"layer": "TEXT", "height": 3.5, "insert": (0, -12)})
    msp.add_text("2x SLOT 8 x 4, HOLE 8", dxfattribs={"layer": "TEXT", "height": 2.5, "insert": (100, -8)})
    doc.saveas(out)


if __name__ == "__main__":
    main()
