/*
 * Builds small shapes with Open CASCADE, each with a feature of its own such as a fillet, a
 * through cut, a surface of revolution or a very short edge, and writes shapes out as STEP. The
 * builders touch no files and return a shape, which the caller hands to one of the two writers;
 * many_solids reuses four of the builders and lays out moved copies. The writers turn Open
 * CASCADE's status into a bool. They also change process-wide state, namely the default messenger
 * and, in write_step, the unit setting, so their effects outlast a call.
 */
#include "step_models.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <GeomAPI_PointsToBSplineSurface.hxx>
#include <Geom_BSplineSurface.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Writer.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include <cmath>

namespace step_models {

namespace {

// Open CASCADE's writers report to the default messenger: quiet in tests.
void quiet()
{
    // Empties the messenger's own list of printers, so everything later sent to it in this process
    // is silent too; calling it again changes nothing.
    Message::DefaultMessenger()->ChangePrinters().Clear();
}

}  // namespace

TopoDS_Shape box_with_filleted_edge()
{
    TopoDS_Shape box = BRepPrimAPI_MakeBox(40, 30, 20).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    TopExp_Explorer e(box, TopAbs_EDGE);
    // Takes the first edge the explorer meets. Radius 5 fits beside any edge of the box, whose
    // shortest side is 20.
    fillet.Add(5, TopoDS::Edge(e.Current()));
    return fillet.Shape();
}

TopoDS_Shape plate_with_slot_and_hole()
{
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(100, 60, 10).Shape();
    // The cutter runs from z = -1 to 11 through a plate from 0 to 10, so no end face lies on a
    // face of the plate, where a cut is least reliable. The slot is cut the same way.
    TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(25, 30, -1), gp::DZ()), 8, 12).Shape();
    // The slot: two half circles and two lines, pushed through the plate.
    gp_Pnt a(55, 22, -1), b(80, 22, -1), c(80, 38, -1), d(55, 38, -1);
    // The middle point decides which way the arc bulges: (88, 30) lies 8 to the right of the
    // centre (80, 30), making a half circle outwards.
    Handle(Geom_TrimmedCurve) right = GC_MakeArcOfCircle(b, gp_Pnt(88, 30, -1), c).Value();
    Handle(Geom_TrimmedCurve) left = GC_MakeArcOfCircle(d, gp_Pnt(47, 30, -1), a).Value();
    // The edges go in order round the outline, a-b-c-d-a, because each one added must meet the
    // wire so far.
    BRepBuilderAPI_MakeWire outline(BRepBuilderAPI_MakeEdge(a, b), BRepBuilderAPI_MakeEdge(right),
                                    BRepBuilderAPI_MakeEdge(c, d), BRepBuilderAPI_MakeEdge(left));
    TopoDS_Shape slot = BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(outline.Wire()).Face(), gp_Vec(0, 0, 12)).Shape();
    TopoDS_Shape holed = BRepAlgoAPI_Cut(plate, hole).Shape();
    return BRepAlgoAPI_Cut(holed, slot).Shape();
}

TopoDS_Shape revolved_part()
{
    // A stepped shaft's half profile in the xz plane, turned about z.
    BRepBuilderAPI_MakePolygon profile;
    for (const gp_Pnt &p : {gp_Pnt(0, 0, 0), gp_Pnt(20, 0, 0), gp_Pnt(20, 0, 10), gp_Pnt(12, 0, 14), gp_Pnt(12, 0, 40),
                            gp_Pnt(0, 0, 40)})
        profile.Add(p);
    // The closing edge runs from (0, 0, 40) to the origin along the axis of revolution, so it
    // sweeps out no face and the shaft is solid. The sloped edge from radius 20 to 12 becomes a
    // cone.
    profile.Close();
    TopoDS_Face face = BRepBuilderAPI_MakeFace(profile.Wire()).Face();
    return BRepPrimAPI_MakeRevol(face, gp_Ax1(gp_Pnt(0, 0, 0), gp::DZ())).Shape();
}

TopoDS_Shape bspline_face()
{
    // The bounds are 1 to 5 inclusive, so the loops start at 1.
    TColgp_Array2OfPnt points(1, 5, 1, 5);
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j)
            points(i, j) = gp_Pnt(10.0 * i, 10.0 * j, 3 * std::sin(i * 0.9) * std::cos(j * 0.7));
    // The surface is fitted to the points; they are not its control points.
    Handle(Geom_BSplineSurface) surface = GeomAPI_PointsToBSplineSurface(points).Surface();
    return BRepBuilderAPI_MakeFace(surface, 1e-7).Face();
}

TopoDS_Shape part_with_tiny_edge()
{
    BRepBuilderAPI_MakePolygon outline;
    // The short edge, 5e-7, is still longer than Open CASCADE's usual 1e-7 for coincident points,
    // so its ends stay two vertices. The prism gets a side face just as narrow.
    for (const gp_Pnt &p : {gp_Pnt(0, 0, 0), gp_Pnt(30, 0, 0), gp_Pnt(30, 20, 0), gp_Pnt(30 - 5e-7, 20, 0),
                            gp_Pnt(0, 20, 0)})
        outline.Add(p);
    outline.Close();
    TopoDS_Face face = BRepBuilderAPI_MakeFace(outline.Wire(), true).Face();
    return BRepPrimAPI_MakePrism(face, gp_Vec(0, 0, 5)).Shape();
}

TopoDS_Shape sphere_and_cone()
{
    TopoDS_Compound both;
    BRep_Builder builder;
    builder.MakeCompound(both);
    builder.Add(both, BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 10).Shape());
    // A top radius of 0 brings the cone to an apex. Its base spans x = 32 to 48, clear of the
    // sphere, which ends at 10.
    builder.Add(both, BRepPrimAPI_MakeCone(gp_Ax2(gp_Pnt(40, 0, 0), gp::DZ()), 8, 0, 15).Shape());
    return both;
}

TopoDS_Shape box_and_wireframe()
{
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    builder.Add(all, BRepPrimAPI_MakeBox(gp_Pnt(0, 0, 0), 10, 10, 10).Shape());
    gp_Pnt a(20, 0, 0), b(30, 0, 0), c(30, 10, 0);
    // A half circle of radius 5 about (30, 5, 0). It starts at b, where the line ends, so the two
    // edges join into one open wire from a to c.
    Handle(Geom_TrimmedCurve) arc = GC_MakeArcOfCircle(b, gp_Pnt(35, 5, 0), c).Value();
    builder.Add(all, BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(a, b), BRepBuilderAPI_MakeEdge(arc)).Wire());
    builder.Add(all, BRepBuilderAPI_MakeVertex(gp_Pnt(50, 50, 50)).Vertex());
    return all;
}

TopoDS_Shape many_solids(int count)
{
    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    // The kinds are built once, outside the loop, as the fillet and the cuts are costly. The last
    // is itself a compound of two bodies, so a count of 8 gives 10 bodies.
    const TopoDS_Shape kinds[] = {box_with_filleted_edge(), plate_with_slot_and_hole(), revolved_part(),
                                  sphere_and_cone()};
    for (int i = 0; i < count; ++i) {
        gp_Trsf move;
        // Rows of 40, 150 apart, which clears the widest kind at 100. Item 41 goes to (150, 150,
        // 0) and is a plate, as 41 % 4 = 1.
        move.SetTranslation(gp_Vec(150.0 * (i % 40), 150.0 * (i / 40), 0));
        // The true copies the geometry, so the items do not share one set of surfaces and the
        // model really grows with count.
        builder.Add(all, BRepBuilderAPI_Transform(kinds[i % 4], move, true).Shape());
    }
    return all;
}

bool write_step(const TopoDS_Shape &shape, const std::string &path, const char *unit)
{
    quiet();
    // Read when the writer is made: set first, once the STEP settings exist.
    STEPControl_Controller::Init();
    Interface_Static::SetCVal("write.step.unit", unit);
    STEPControl_Writer writer;
    // AsIs keeps each shape's own type, so free wires and points need not become solids or shells.
    if (writer.Transfer(shape, STEPControl_AsIs) != IFSelect_RetDone) return false;
    bool written = writer.Write(path.c_str()) == IFSelect_RetDone;
    Interface_Static::SetCVal("write.step.unit", "MM");
    return written;
}

bool write_assembly(const TopoDS_Shape &part, const std::string &path)
{
    quiet();
    Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) doc;
    app->NewDocument("MDTV-XCAF", doc);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_Label assembly = shapes->NewShape();
    // The false keeps a compound as one part instead of splitting it into an assembly of its own.
    TDF_Label prototype = shapes->AddShape(part, false);
    gp_Trsf first, second;
    first.SetTranslation(gp_Vec(0, 0, 0));
    second.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp::DZ()), M_PI / 2);
    // Must follow SetRotation, which overwrites the translation. The point (10, 0, 0) turns to (0,
    // 10, 0) and then lands at (200, 60, 0).
    second.SetTranslationPart(gp_Vec(200, 50, 0));
    shapes->AddComponent(assembly, prototype, TopLoc_Location(first));
    shapes->AddComponent(assembly, prototype, TopLoc_Location(second));
    // Rebuilds the assembly's shape from the components just added, before it is transferred.
    shapes->UpdateAssemblies();
    STEPCAFControl_Writer writer;
    bool written = writer.Transfer(doc, STEPControl_AsIs) && writer.Write(path.c_str()) == IFSelect_RetDone;
    // The application is shared by the whole process and holds its open documents, so this one is
    // closed whether or not the write succeeded.
    app->Close(doc);
    return written;
}

}  // namespace step_models
