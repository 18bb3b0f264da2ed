// The part written as STEP: models made here with OCCT, joined curves added as
// wires of their exact pieces, read back with OCCT's own reader.
#include "formats/step/step_writer.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <Quantity_Color.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using hostsim::step_wire;
using standin::curve_piece;
using standin::piece_kind;
using standin::point3;

constexpr double pi = 3.14159265358979323846;

point3 from_pnt(const gp_Pnt &p) { return {p.X(), p.Y(), p.Z()}; }
gp_Pnt pnt(const point3 &p) { return gp_Pnt(p[0], p[1], p[2]); }

class step_writer : public ::testing::Test {
protected:
    void SetUp() override
    {
        Message::DefaultMessenger()->ChangePrinters().Clear();  // OCCT's progress, for the models made here
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name and the process id make the directory its own, so tests run side by side
        // do not overwrite each other's files. It is cleared first in case an earlier process with
        // the same id left one.
        dir_ = fs::temp_directory_path() / (std::string("step_writer_") + test->name() + "_" +
                                            std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // `shape` written as a STEP model the way any OCCT-based system writes one, in `schema`.
    std::string model_file(const TopoDS_Shape &shape, const std::string &name, const char *schema = "AP214IS")
    {
        STEPControl_Controller::Init();  // the write.step.* settings exist from here on
        const char *was = Interface_Static::CVal("write.step.schema");
        // Copied into a string before the setting changes, because CVal hands out a pointer into
        // the setting's own storage; it is null when the setting does not exist.
        std::string saved = was ? was : "AP214IS";
        Interface_Static::SetCVal("write.step.schema", schema);
        STEPControl_Writer writer;
        // The setting is global to the process and the writer has been constructed under `schema`,
        // so the old value goes back at once. The schema that write_step later gives the file then
        // cannot come from a setting left behind here.
        Interface_Static::SetCVal("write.step.schema", saved.c_str());
        EXPECT_EQ(writer.Transfer(shape, STEPControl_AsIs), IFSelect_RetDone);
        std::string file = path(name);
        EXPECT_EQ(writer.Write(file.c_str()), IFSelect_RetDone);
        return file;
    }

    // What write_step writes, as a file; `left_out` what it left out.
    std::string written(const std::string &model, const std::vector<step_wire> &wires,
                        std::vector<std::string> *left_out = nullptr, double tolerance = 1e-3)
    {
        // An empty `model` leaves this null, which is how write_step is asked to write wires with
        // no model under them.
        std::unique_ptr<hostsim::step_model> source;
        std::string error;
        if (!model.empty()) {
            source = hostsim::step_model::read(model, &error);
            EXPECT_TRUE(source) << error;
        }
        std::string text;
        std::vector<std::string> skipped;
        // write_step hands its text over in pieces through the callback, and they are joined in
        // the order they come.
        EXPECT_TRUE(hostsim::write_step(source.get(), wires, tolerance,
                                        [&text](const std::string &piece) { text += piece; }, &skipped, &error))
            << error;
        // A test that passes `left_out` expects wires to be skipped and checks them itself; for
        // the others a skipped wire is a failure, shown with its message.
        if (left_out) *left_out = skipped;
        else EXPECT_TRUE(skipped.empty()) << skipped.front();
        // The counter gives a new name to each call, so a test can write several files without
        // replacing one it still reads.
        std::string file = path("out_" + std::to_string(++outputs_) + ".step");
        // Binary mode keeps the bytes as write_step gave them, with no translation of line ends.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    fs::path dir_;
    int outputs_ = 0;
};

// ---- Reading back, with OCCT's reader ----

struct read_model {
    TopoDS_Shape bodies;                         // every free shape that is not a named wire
    std::map<std::string, TopoDS_Shape> wires;   // by name
};

// Reads through a document rather than as a bare shape, because names are attached to the
// document's labels. Free shapes with a name in `wire_names` go into `wires`, the others into one
// compound, so a wire that lost its name shows up as missing from `wires`.
read_model read_back(const std::string &file, const std::vector<std::string> &wire_names)
{
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    STEPCAFControl_Reader reader;
    reader.SetNameMode(true);
    EXPECT_EQ(reader.ReadFile(file.c_str()), IFSelect_RetDone) << file;
    EXPECT_TRUE(reader.Transfer(doc));
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    TDF_LabelSequence free_shapes;
    // Free shapes are the top-level ones, those that no assembly uses as a component.
    shapes->GetFreeShapes(free_shapes);
    read_model out;
    BRep_Builder builder;
    TopoDS_Compound bodies;
    builder.MakeCompound(bodies);
    for (int i = 1; i <= free_shapes.Length(); ++i) {
        Handle(TDataStd_Name) name;
        std::string text;
        // A label without a name leaves `text` empty, and the shape goes with the bodies.
        if (free_shapes(i).FindAttribute(TDataStd_Name::GetID(), name)) {
            TCollection_AsciiString ascii(name->Get());
            text = ascii.ToCString();
        }
        TopoDS_Shape shape = shapes->GetShape(free_shapes(i));
        if (std::find(wire_names.begin(), wire_names.end(), text) != wire_names.end()) out.wires[text] = shape;
        else builder.Add(bodies, shape);
    }
    out.bodies = bodies;
    // The shapes in `out` hold their geometry by reference count, so they stay valid after the
    // document is closed.
    doc->Close();
    return out;
}

struct counts {
    int solids, faces, edges;
    bool operator==(const counts &o) const { return solids == o.solids && faces == o.faces && edges == o.edges; }
};

// Counts distinct shapes: an edge shared by two faces is one edge, so the same model gives the
// same counts before and after a trip through STEP.
counts counted(const TopoDS_Shape &shape)
{
    TopTools_IndexedMapOfShape solids, faces, edges;
    TopExp::MapShapes(shape, TopAbs_SOLID, solids);
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    return {solids.Extent(), faces.Extent(), edges.Extent()};
}

// Lets a failed EXPECT_EQ on counts print them in words; without it the test library would print
// the raw bytes.
std::ostream &operator<<(std::ostream &out, const counts &c)
{
    return out << c.solids << " solids, " << c.faces << " faces, " << c.edges << " edges";
}

// ---- The pieces' own curves, built apart from the writer's ----

struct piece_curve {
    // Null for arcs and ellipses; piece_point works those out from the piece itself and does not
    // come here for them.
    Handle(Geom_Curve) curve;
    double first, last;
};

piece_curve curve_of(const curve_piece &piece)
{
    if (piece.kind == piece_kind::line) {
        // Geom_Line is parametrised by length, so a line from (0, 0, 0) to (10, 0, 0) runs from 0
        // to 10. Start and end must differ, since gp_Dir raises on a vector of no length.
        gp_Vec d(pnt(piece.start), pnt(piece.end));
        return {new Geom_Line(pnt(piece.start), gp_Dir(d)), 0, d.Magnitude()};
    }
    if (piece.kind == piece_kind::spline) {
        // The piece lists repeated knots one by one, while Open CASCADE wants distinct knots with
        // multiplicities. {0, 0, 0, 1, 2, 2, 2} becomes 0, 1, 2 with 3, 1, 3; the map also keeps
        // them in the rising order the curve needs.
        std::map<double, int> mults;
        for (double u : piece.knots) ++mults[u];
        const int n = static_cast<int>(piece.control.size());
        TColgp_Array1OfPnt poles(1, n);
        TColStd_Array1OfReal weights(1, n);
        for (int i = 0; i < n; ++i) {
            poles.SetValue(i + 1, pnt(piece.control[static_cast<std::size_t>(i)]));
            // No weights means a spline that is not rational, which is the same as a weight of 1
            // at each pole.
            weights.SetValue(i + 1, piece.weights.empty() ? 1 : piece.weights[static_cast<std::size_t>(i)]);
        }
        TColStd_Array1OfReal knots(1, static_cast<int>(mults.size()));
        TColStd_Array1OfInteger m(1, static_cast<int>(mults.size()));
        int k = 1;
        for (auto [u, count] : mults) {
            knots.SetValue(k, u);
            m.SetValue(k++, count);
        }
        Handle(Geom_BSplineCurve) c = new Geom_BSplineCurve(poles, weights, knots, m, piece.degree);
        // A spline of degree p with n control points is defined from knot p to knot n, counted
        // from 0. For {0, 0, 0, 1, 2, 2, 2} with degree 2 and 4 points that is 0 to 2; for the
        // unclamped {0, ..., 7} with degree 3 and 4 points it is 3 to 4.
        return {c, piece.knots[static_cast<std::size_t>(piece.degree)], piece.knots[piece.control.size()]};
    }
    // c + u cos t + v sin t sampled straight from the piece: a B-spline fit would be one more guess.
    return {nullptr, piece.start_parameter, piece.end_parameter};
}

// The point at fraction `f` of the piece's parameter range, from 0 at its start to 1 at its end;
// equal steps in `f` need not be equal lengths. Arcs and ellipses must be handled first, as
// curve_of has no curve for them.
point3 piece_point(const curve_piece &piece, double f)
{
    if (piece.kind == piece_kind::arc || piece.kind == piece_kind::ellipse) {
        // An end parameter below the start runs the piece backwards with no special case: from 2
        // to -1, `f` = 0.5 gives 0.5.
        double t = piece.start_parameter + (piece.end_parameter - piece.start_parameter) * f;
        point3 p;
        for (int i = 0; i < 3; ++i)
            p[i] = piece.center[i] + piece.axis_u[i] * std::cos(t) + piece.axis_v[i] * std::sin(t);
        return p;
    }
    piece_curve c = curve_of(piece);
    return from_pnt(c.curve->Value(c.first + (c.last - c.first) * f));
}

// The distance from `p` to the nearest of `pieces`, by sampling each finely
// and refining around the nearest sample.
double distance_to_pieces(const point3 &p, const std::vector<curve_piece> &pieces)
{
    // With no pieces this is returned as it stands, far above any limit the tests set.
    double best = 1e300;
    for (const curve_piece &piece : pieces) {
        constexpr int samples = 400;
        int nearest = 0;
        double d_near = 1e300;
        for (int i = 0; i <= samples; ++i) {
            double d = standin::distance(p, piece_point(piece, double(i) / samples));
            if (d < d_near) d_near = d, nearest = i;
        }
        double lo = std::max(0.0, (nearest - 1.0) / samples), hi = std::min(1.0, (nearest + 1.0) / samples);
        // A round keeps 0.618 of the bracket, so after 100 rounds it is narrower than doubles can
        // tell apart and what error is left comes from rounding.
        for (int round = 0; round < 100; ++round) {  // golden-section search on the bracket
            double a = lo + (hi - lo) * 0.382, b = lo + (hi - lo) * 0.618;
            if (standin::distance(p, piece_point(piece, a)) < standin::distance(p, piece_point(piece, b))) hi = b;
            else lo = a;
        }
        // The best sample stays in the running, so the search can improve on it but not worsen it.
        best = std::min({best, d_near, standin::distance(p, piece_point(piece, 0.5 * (lo + hi)))});
    }
    return best;
}

// The edges of a wire read back, each run as the wire runs, and whether they
// follow one another end to end (within `gap`) and close.
struct wire_read {
    // In the order the shape stores them, with the repeats: a seam run both ways is here twice,
    // where the maps used by `counted` would hold it once.
    std::vector<TopoDS_Edge> edges;
    // Stays true for a wire of one edge or none, so tests that rely on it also check the number of
    // edges or the points.
    bool connected = true;
    bool closes = false;
};

wire_read edges_of(const TopoDS_Shape &shape, double gap)
{
    wire_read out;
    for (TopExp_Explorer e(shape, TopAbs_EDGE); e.More(); e.Next()) out.edges.push_back(TopoDS::Edge(e.Current()));
    // The adaptor's parameters follow the curve, not the edge, so for a reversed edge the two ends
    // are swapped to get them as the wire runs.
    auto ends = [](const TopoDS_Edge &edge) {
        BRepAdaptor_Curve c(edge);
        gp_Pnt a = c.Value(c.FirstParameter()), b = c.Value(c.LastParameter());
        if (edge.Orientation() == TopAbs_REVERSED) std::swap(a, b);
        return std::make_pair(a, b);
    };
    for (std::size_t i = 1; i < out.edges.size(); ++i)
        if (ends(out.edges[i - 1]).second.Distance(ends(out.edges[i]).first) > gap) out.connected = false;
    // For a single edge this compares its own end with its own start, so a full circle counts as
    // closed.
    if (!out.edges.empty()) out.closes = ends(out.edges.back()).second.Distance(ends(out.edges.front()).first) <= gap;
    return out;
}

// Checks that the wire read back lies on the pieces and the pieces on it:
// every sample of each within `within` of the other.
void expect_on_pieces_both_ways(const TopoDS_Shape &wire, const std::vector<curve_piece> &pieces, double within)
{
    // Both directions are needed. The wire's points alone would pass a wire with an edge missing,
    // and the pieces' points alone would pass one with an edge too many.
    std::vector<Handle(Geom_Curve)> curves;
    std::vector<std::pair<double, double>> ranges;
    for (TopExp_Explorer e(wire, TopAbs_EDGE); e.More(); e.Next()) {
        double a = 0, b = 0;
        Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(e.Current()), a, b);
        // ASSERT leaves this function but not the test that called it, which goes on with its next
        // check.
        ASSERT_FALSE(c.IsNull());
        curves.push_back(c);
        ranges.emplace_back(a, b);
        for (int i = 0; i <= 50; ++i) {
            // 51 points with both ends of the edge among them, so the joints are measured too.
            point3 p = from_pnt(c->Value(a + (b - a) * i / 50));
            EXPECT_LE(distance_to_pieces(p, pieces), within) << "a point of the wire off the pieces";
        }
    }
    for (const curve_piece &piece : pieces) {
        for (int i = 0; i <= 50; ++i) {
            gp_Pnt p = pnt(piece_point(piece, i / 50.0));
            double best = 1e300;
            for (std::size_t k = 0; k < curves.size(); ++k) {
                // The projection is kept to the edge's range, as the curve under it may go on: a
                // line is endless, and a circle is whole even for a quarter arc. Where no foot
                // falls in the range, the distances to the two ends decide.
                GeomAPI_ProjectPointOnCurve projection(p, curves[k], ranges[k].first, ranges[k].second);
                if (projection.NbPoints() > 0) best = std::min(best, projection.LowerDistance());
                best = std::min({best, p.Distance(curves[k]->Value(ranges[k].first)),
                                 p.Distance(curves[k]->Value(ranges[k].second))});
            }
            EXPECT_LE(best, within) << "a point of the pieces off the wire";
        }
    }
}

// ---- Models, and pieces from their edges ----

TopoDS_Shape filleted_box()
{
    TopoDS_Shape box = BRepPrimAPI_MakeBox(40, 20, 10).Shape();
    BRepFilletAPI_MakeFillet fillet(box);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(box, TopAbs_EDGE, edges);
    // It does not matter which edge comes first: along any edge of the box the radius of 3 fits
    // the smallest side, 10. The fillet brings arcs into the loops of the two faces at its ends
    // and into that of its own round face.
    fillet.Add(3, TopoDS::Edge(edges(1)));
    fillet.Build();
    return fillet.Shape();
}

TopoDS_Shape plate_with_hole()
{
    TopoDS_Shape plate = BRepPrimAPI_MakeBox(60, 40, 5).Shape();
    // The cylinder runs from z = -1 to z = 6, past the plate's 0 to 5 on both sides, so the cut
    // has no faces lying in the same plane to decide between.
    TopoDS_Shape hole = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(30, 20, -1), gp::DZ()), 8, 7).Shape();
    return BRepAlgoAPI_Cut(plate, hole).Shape();
}

// The edge's geometry as a piece, run as the edge runs: test scaffolding, as
// the STEP reader makes pieces of the edges it reads.
curve_piece piece_of(const TopoDS_Edge &edge)
{
    BRepAdaptor_Curve c(edge);
    // The adaptor gives the curve's own direction, so a reversed edge has to be turned round here.
    // Pieces of a loop then run head to tail, as the writer gets them.
    const bool reversed = edge.Orientation() == TopAbs_REVERSED;
    double a = c.FirstParameter(), b = c.LastParameter();
    curve_piece piece;
    piece.start = from_pnt(c.Value(reversed ? b : a));
    piece.end = from_pnt(c.Value(reversed ? a : b));
    switch (c.GetType()) {
    case GeomAbs_Line: piece.kind = piece_kind::line; break;
    case GeomAbs_Circle: {
        gp_Circ circle = c.Circle();
        piece.kind = piece_kind::arc;
        piece.center = from_pnt(circle.Location());
        // The axes carry the radius, so that center + u cos t + v sin t is the point itself. The
        // circle's parameter means the same angle, so it can be taken over as it is.
        gp_Vec u = gp_Vec(circle.XAxis().Direction()) * circle.Radius();
        gp_Vec v = gp_Vec(circle.YAxis().Direction()) * circle.Radius();
        piece.axis_u = {u.X(), u.Y(), u.Z()};
        piece.axis_v = {v.X(), v.Y(), v.Z()};
        // A reversed arc keeps its axes and swaps its parameters; an end below the start then
        // means that it runs backwards.
        piece.start_parameter = reversed ? b : a;
        piece.end_parameter = reversed ? a : b;
        break;
    }
    default: {
        // What is neither a line nor a circle must be a B-spline by this point, as BSpline()
        // raises for another type of curve.
        Handle(Geom_BSplineCurve) s = c.BSpline();
        piece.kind = piece_kind::spline;
        piece.degree = s->Degree();
        // Writes a knot out as often as its multiplicity says, the opposite of what curve_of does:
        // 0, 1, 2 with 3, 1, 3 gives {0, 0, 0, 1, 2, 2, 2}.
        for (int i = 1; i <= s->NbKnots(); ++i)
            for (int k = 0; k < s->Multiplicity(i); ++k) piece.knots.push_back(s->Knot(i));
        for (int i = 1; i <= s->NbPoles(); ++i) piece.control.push_back(from_pnt(s->Pole(i)));
        if (s->IsRational())
            for (int i = 1; i <= s->NbPoles(); ++i) piece.weights.push_back(s->Weight(i));
        if (reversed) piece = standin::reversed(piece);
        break;
    }
    }
    return piece;
}

// The pieces of a wire of a face, in order around it.
std::vector<curve_piece> loop_pieces(const TopoDS_Wire &wire, const TopoDS_Face &face)
{
    std::vector<curve_piece> pieces;
    // The wire explorer goes from edge to connected edge, where TopExp_Explorer would follow the
    // order of storage. It is given the face because on a closed surface the seam can be placed
    // only with the face's own parameters.
    for (BRepTools_WireExplorer e(wire, face); e.More(); e.Next()) {
        TopoDS_Edge edge = TopoDS::Edge(e.Current());
        // The direction that counts is that of this pass along the wire, since piece_of reads the
        // edge's orientation. A seam is passed twice, in opposite directions, and so gives two
        // pieces.
        edge.Orientation(e.Orientation());
        pieces.push_back(piece_of(edge));
    }
    return pieces;
}

// Every loop of every face of `shape` that has a circular edge: the fillet's
// ends, a hole's rim, a cylinder's loop with its seam run both ways.
std::vector<std::vector<curve_piece>> loops_with_arcs(const TopoDS_Shape &shape)
{
    std::vector<std::vector<curve_piece>> loops;
    for (TopExp_Explorer f(shape, TopAbs_FACE); f.More(); f.Next()) {
        const TopoDS_Face &face = TopoDS::Face(f.Current());
        for (TopExp_Explorer w(face, TopAbs_WIRE); w.More(); w.Next()) {
            std::vector<curve_piece> loop = loop_pieces(TopoDS::Wire(w.Current()), face);
            // One arc is enough to keep the whole loop, so its lines are written and checked along
            // with it.
            if (std::any_of(loop.begin(), loop.end(), [](const curve_piece &p) { return p.kind == piece_kind::arc; }))
                loops.push_back(loop);
        }
    }
    return loops;
}

TEST(step_writer_names, step_by_its_extension)
{
    // Case does not matter and the last extension decides: a.step.json is no STEP name, and
    // neither is a bare \"step\" without a dot. The dot in dir.x must not be taken for the file's
    // own.
    for (const char *name : {"a.step", "a.STEP", "b.stp", "dir.x/c.Stp"}) EXPECT_TRUE(hostsim::is_step_name(name)) << name;
    for (const char *name : {"a.json", "a.dxf", "step", "a.step.json", ".stp.gz"}) EXPECT_FALSE(hostsim::is_step_name(name)) << name;
}

TEST_F(step_writer, the_model_stays_and_a_face_loop_joined_is_a_closed_wire_on_its_edges)
{
    struct model_case {
        const char *name;
        TopoDS_Shape shape;
        const char *schema;       // written in
        const char *header_says;  // and so in what is written back
    };
    for (const model_case &c : {model_case{"box.step", filleted_box(), "AP214IS", "AUTOMOTIVE_DESIGN"},
                                model_case{"plate.stp", plate_with_hole(), "AP203", "CONFIG_CONTROL_DESIGN"},
                                model_case{"box242.step", filleted_box(), "AP242DIS", "AP242"}}) {
        SCOPED_TRACE(c.name);
        const TopoDS_Shape &shape = c.shape;
        std::string model = model_file(shape, c.name, c.schema);
        // The counts to compare with are taken from the model file as read, not from the shape in
        // memory, so a later difference is due to write_step. The checks below make sure that this
        // first trip kept the counts and was not empty.
        const counts source = counted(read_back(model, {}).bodies);
        ASSERT_GT(source.faces, 0);
        EXPECT_EQ(source, counted(shape));

        std::vector<std::vector<curve_piece>> loops = loops_with_arcs(shape);
        ASSERT_GE(loops.size(), 2u);
        std::vector<step_wire> wires;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < loops.size(); ++i) {
            // The names double as keys: read_back finds the wires by them, so they must differ
            // from one another and from the bodies' names.
            names.push_back("pass " + std::to_string(i + 1) + ": curve " + std::to_string(100 + i));
            wires.push_back({names.back(), loops[i]});
        }
        const std::string file = written(model, wires);
        std::ifstream in(file);
        std::string header((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first ENDSEC; closes the header, so a match further on, in the data, cannot pass for
        // the schema.
        header = header.substr(0, header.find("ENDSEC;"));
        // AP203 is written only where the machine's name resolves (OCCT signs it with the address); else AP214.
        const bool ap203 = std::string(c.schema) == "AP203";
        EXPECT_NE(header.find(ap203 && !hostsim::machine_name_resolves() ? "AUTOMOTIVE_DESIGN" : c.header_says), std::string::npos)
            << header;
        read_model out = read_back(file, names);

        EXPECT_EQ(counted(out.bodies), source) << "the bodies unchanged";
        for (std::size_t i = 0; i < loops.size(); ++i) {
            SCOPED_TRACE(names[i]);
            // Has to be an ASSERT: operator[] on the map would quietly add a null shape for a
            // missing name, and the checks below would then work on that.
            ASSERT_EQ(out.wires.count(names[i]), 1u) << "the wire, by its name";
            wire_read w = edges_of(out.wires[names[i]], 1e-7);
            // As many edges as pieces: exact joints need no cutting, and a seam that the loop runs
            // twice has to be in the wire twice.
            EXPECT_EQ(w.edges.size(), loops[i].size());
            EXPECT_TRUE(w.connected);
            EXPECT_TRUE(w.closes);
            expect_on_pieces_both_ways(out.wires[names[i]], loops[i], 1e-6);
            for (const TopoDS_Edge &edge : w.edges) {
                BRepAdaptor_Curve c(edge);
                EXPECT_NE(c.GetType(), GeomAbs_BSplineCurve) << "lines and arcs stay lines and arcs";
            }
        }
    }
}

TEST_F(step_writer, the_models_names_and_colours_stay)
{
    // The source is made through a document here, since the bare shape that model_file writes has
    // nowhere to carry a name or a colour.
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
    Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
    // The false keeps the shape as one part; otherwise a compound could be split into an assembly,
    // and the name would then be on the assembly's label.
    TDF_Label body = shapes->AddShape(filleted_box(), false);
    TDataStd_Name::Set(body, "bracket body");
    colours->SetColor(body, Quantity_Color(0.8, 0.1, 0.1, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
    STEPCAFControl_Writer source;
    ASSERT_TRUE(source.Transfer(doc, STEPControl_AsIs));
    const std::string model = path("named.step");
    ASSERT_EQ(source.Write(model.c_str()), IFSelect_RetDone);
    doc->Close();

    curve_piece line;
    line.end = {0, 0, 50};
    const std::string file = written(model, {{"pass 1: curve 3", {line}}});

    Handle(TDocStd_Document) again;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", again);
    STEPCAFControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(file.c_str()), IFSelect_RetDone);
    ASSERT_TRUE(reader.Transfer(again));
    Handle(XCAFDoc_ShapeTool) read_shapes = XCAFDoc_DocumentTool::ShapeTool(again->Main());
    Handle(XCAFDoc_ColorTool) read_colours = XCAFDoc_DocumentTool::ColorTool(again->Main());
    TDF_LabelSequence free_shapes;
    read_shapes->GetFreeShapes(free_shapes);
    std::vector<std::string> names;
    bool red = false;
    for (int i = 1; i <= free_shapes.Length(); ++i) {
        Handle(TDataStd_Name) name;
        if (free_shapes(i).FindAttribute(TDataStd_Name::GetID(), name))
            names.push_back(TCollection_AsciiString(name->Get()).ToCString());
        Quantity_Color colour;
        // The colour may be recorded for the shape or on the label of the product, depending on
        // how the file ties it, so both are asked.
        if (read_colours->GetColor(read_shapes->GetShape(free_shapes(i)), XCAFDoc_ColorSurf, colour) ||
            read_colours->GetColor(free_shapes(i), XCAFDoc_ColorSurf, colour))
            red = red || (std::fabs(colour.Red() - 0.8) < 1e-3 && colour.Green() < 0.2);
    }
    again->Close();
    // The whole list is compared, so this also shows that the file has no third free shape and
    // that the body comes before the wire.
    EXPECT_EQ(names, (std::vector<std::string>{"bracket body", "pass 1: curve 3"}));
    EXPECT_TRUE(red) << "the body's colour";
}

// A line, a circular arc in a plane other than XY, and a rational B-spline,
// meeting with gaps below the tolerance; and an ellipse on its own.
std::vector<curve_piece> line_arc_nurbs(double gap)
{
    curve_piece line;
    line.start = {0, 0, 0};
    line.end = {10, 0, 0};
    // A quarter circle of radius 5 in the plane x = 10 ... tilted: about (10, 0, 5), from (10, 0, 0) to (10, 5, 5).
    curve_piece arc;
    // At t = 0 the arc is at center + axis_u = (10, 0, 0), where the line ends, and at t = pi / 2
    // at center + axis_v = (10, 5, 5), where the spline begins.
    arc.kind = piece_kind::arc;
    arc.center = {10, 0, 5};
    arc.axis_u = {0, 0, -5};
    arc.axis_v = {0, 5, 0};
    arc.start_parameter = 0;
    arc.end_parameter = pi / 2;
    arc.start = {10, 0, 0};
    arc.end = {10, 5, 5};
    // The arc's start misses the line's end by the gap.
    arc.center[0] += gap;
    // The center and both ends move together, so the arc agrees with itself and misses its
    // neighbour by the gap.
    arc.start[0] += gap;
    arc.end[0] += gap;
    curve_piece nurbs;
    nurbs.kind = piece_kind::spline;
    nurbs.degree = 2;
    // Three equal knots at each end clamp a spline of degree 2 to its first and last control
    // points, so these can serve as start and end. The count fits: 4 control points + 2 + 1 = 7
    // knots.
    nurbs.knots = {0, 0, 0, 1, 2, 2, 2};
    // The first control point misses the arc's end, (10 + gap, 5, 5), by the gap in y, so the
    // second joint is open as well.
    nurbs.control = {{10 + gap, 5 + gap, 5}, {10, 10, 5}, {5, 15, 8}, {0, 10, 3}};
    // The weights must not all be equal: with equal ones the curve would not be rational, and the
    // test for that would have nothing to find.
    nurbs.weights = {1, 0.6, 1.7, 1};
    nurbs.start = nurbs.control.front();
    nurbs.end = nurbs.control.back();
    return {line, arc, nurbs};
}

TEST_F(step_writer, exact_pieces_by_hand_a_3d_arc_and_rational_nurbs_gaps_closed)
{
    // Once with the pieces meeting exactly and once with 0.0004 between them, which is below the
    // tolerance of 0.001 given to write_step.
    for (double gap : {0.0, 4e-4}) {
        SCOPED_TRACE(gap);
        std::vector<curve_piece> pieces = line_arc_nurbs(gap);
        // Closed by a last line back to the start, which misses it by the gap too.
        curve_piece back;
        back.start = pieces.back().end;
        back.end = {gap, 0, 0};
        std::vector<curve_piece> closed = pieces;
        closed.push_back(back);
        curve_piece ellipse;
        ellipse.kind = piece_kind::ellipse;
        ellipse.center = {0, 0, 20};
        ellipse.axis_u = {6, 0, 0};
        ellipse.axis_v = {1, 2, 2};  // conjugate, not square to it: the principal axes are the writer's to find
        ellipse.start_parameter = 2;
        ellipse.end_parameter = -1;  // clockwise
        // Set after the axes and parameters, as piece_point works them out from those.
        ellipse.start = piece_point(ellipse, 0);
        ellipse.end = piece_point(ellipse, 1);

        const std::vector<std::string> names{"pass 1: curve 5", "pass 2: curve 6", "pass 3: curve 7"};
        read_model out = read_back(written("", {{names[0], pieces}, {names[1], closed}, {names[2], {ellipse}}},
                                           nullptr, 1e-3),
                                   names);
        EXPECT_EQ(counted(out.bodies), (counts{0, 0, 0}));
        ASSERT_EQ(out.wires.size(), 3u);

        // The limit of 1e-9 is far below the gap of 4e-4, so the wire passes only if the writer
        // brought the ends together and did not just accept the distance.
        wire_read open = edges_of(out.wires[names[0]], 1e-9);
        EXPECT_EQ(open.edges.size(), 3u);
        EXPECT_TRUE(open.connected) << "a joint is one point, exactly";
        EXPECT_FALSE(open.closes);
        wire_read shut = edges_of(out.wires[names[1]], 1e-9);
        EXPECT_TRUE(shut.connected);
        EXPECT_TRUE(shut.closes);
        // The gap closed moves each point by at most the gap.
        expect_on_pieces_both_ways(out.wires[names[0]], pieces, gap + 1e-7);
        expect_on_pieces_both_ways(out.wires[names[1]], closed, gap + 1e-7);
        expect_on_pieces_both_ways(out.wires[names[2]], {ellipse}, 1e-7);

        std::vector<GeomAbs_CurveType> types;
        for (const TopoDS_Edge &edge : open.edges) types.push_back(BRepAdaptor_Curve(edge).GetType());
        // The order matters as well as the types: the edges must come back in the order in which
        // the pieces were given.
        EXPECT_EQ(types, (std::vector<GeomAbs_CurveType>{GeomAbs_Line, GeomAbs_Circle, GeomAbs_BSplineCurve}));
        BRepAdaptor_Curve spline(open.edges[2]);
        EXPECT_TRUE(spline.BSpline()->IsRational());
        EXPECT_EQ(BRepAdaptor_Curve(edges_of(out.wires[names[2]], 1e-9).edges[0]).GetType(), GeomAbs_Ellipse);
    }
}

TEST_F(step_writer, arcs_past_half_a_turn_unclamped_splines_and_a_lone_circle)
{
    const double gap = 5e-4;
    // Three quarters of a circle whose start misses the line's end by the gap: cut at its middle.
    curve_piece line;
    line.start = {-10, 0, 0};
    line.end = {0, 0, 0};
    curve_piece arc;
    arc.kind = piece_kind::arc;
    // At t = 0 the arc is at (0, gap, 0), while the line ends at the origin. At 1.5 pi the sine is
    // -1, so it ends at (0, 5 + gap, -5).
    arc.center = {0, 5 + gap, 0};
    arc.axis_u = {0, -5, 0};
    arc.axis_v = {0, 0, 5};
    arc.start_parameter = 0;
    arc.end_parameter = 1.5 * pi;
    arc.start = piece_point(arc, 0);
    arc.end = piece_point(arc, 1);
    // An unclamped cubic, uniform knots: its ends are not control points.
    curve_piece spline;
    spline.kind = piece_kind::spline;
    spline.degree = 3;
    // With these knots the curve runs from 3 to 4 only. It begins at (P0 + 4 P1 + P2) / 6, whose x
    // is (-4 - 8 + 3) / 6 = -1.5, while the first control point is at x = -4; that is why the ends
    // below are computed.
    spline.knots = {0, 1, 2, 3, 4, 5, 6, 7};
    spline.control = {{-4, 2, 0}, {-2, 8, 1}, {3, 9, -2}, {6, 4, 0}};
    spline.start = piece_point(spline, 0);
    spline.end = piece_point(spline, 1);
    curve_piece circle;
    circle.kind = piece_kind::arc;
    circle.center = {50, 0, 0};
    circle.axis_u = {0, 3, 0};
    circle.axis_v = {0, 0, 3};
    // The full turn does not begin at parameter 0, so the writer cannot take the circle's own
    // starting point for the piece's.
    circle.start_parameter = 0.5;
    circle.end_parameter = 0.5 + 2 * pi;
    circle.start = piece_point(circle, 0);
    circle.end = piece_point(circle, 1);

    const std::vector<std::string> names{"pass 1: curve 1", "pass 2: curve 2", "pass 3: curve 3"};
    read_model out = read_back(written("", {{names[0], {line, arc}}, {names[1], {spline}}, {names[2], {circle}}}), names);
    ASSERT_EQ(out.wires.size(), 3u);
    wire_read cut = edges_of(out.wires[names[0]], 1e-9);
    EXPECT_EQ(cut.edges.size(), 3u) << "the line and the arc's two halves";
    EXPECT_TRUE(cut.connected);
    // Closing the joint may move points by up to the gap, so that much is allowed on top of the
    // numerical limit; the spline and the circle have no joint to close and get the limit alone.
    expect_on_pieces_both_ways(out.wires[names[0]], {line, arc}, gap + 1e-7);
    expect_on_pieces_both_ways(out.wires[names[1]], {spline}, 1e-7);
    wire_read lone = edges_of(out.wires[names[2]], 1e-9);
    EXPECT_EQ(lone.edges.size(), 1u);
    EXPECT_TRUE(lone.closes);
    expect_on_pieces_both_ways(out.wires[names[2]], {circle}, 1e-7);
}

TEST_F(step_writer, what_cannot_be_a_wire_is_left_out_and_named_and_the_rest_written)
{
    curve_piece tiny;
    tiny.start = {1, 1, 1};
    tiny.end = {1, 1, 1 + 1e-9};
    curve_piece bad;
    bad.kind = piece_kind::spline;
    bad.degree = 2;
    // Three control points of degree 2 need 3 + 2 + 1 = 6 knots, and there are four.
    bad.knots = {0, 0, 1, 1};  // too few for three control points
    bad.control = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    curve_piece good;
    good.start = {0, 0, 0};
    good.end = {1, 0, 0};
    // A tiny piece within a chain is dropped and the chain still meets.
    std::vector<std::string> left_out;
    const std::vector<std::string> names{"pass 1: curve 1", "pass 2: curve 2", "pass 3: curve 3"};
    curve_piece after = good;
    // Begins 1e-9 above the end of `good`. `blip` fills just that distance, so once it is dropped
    // the two longer pieces must still be joined.
    after.start = {1, 0, 1e-9};
    after.end = {1, 1, 0};
    curve_piece blip;
    blip.start = good.end;
    blip.end = after.start;
    read_model out = read_back(
        written("", {{names[0], {tiny}}, {names[1], {bad}}, {names[2], {good, blip, after}}}, &left_out), names);
    // One message for each wire that could not be made, in the order the wires were given. They
    // begin with the wire's name, which the checks below rely on.
    ASSERT_EQ(left_out.size(), 2u);
    EXPECT_EQ(left_out[0].rfind("pass 1: curve 1: no piece longer than", 0), 0u) << left_out[0];
    EXPECT_EQ(left_out[1].rfind("pass 2: curve 2: a spline", 0), 0u) << left_out[1];
    ASSERT_EQ(out.wires.size(), 1u);
    wire_read w = edges_of(out.wires[names[2]], 1e-7);
    // Two edges from three pieces: the short one leaves no edge behind, and the wire is not given
    // up for it.
    EXPECT_EQ(w.edges.size(), 2u);
    EXPECT_TRUE(w.connected);

    std::string error, text;
    // With no model and no wire that can be made there is nothing left to write. The call fails
    // with a reason, and the callback must not have been given any text that could end up as a
    // broken file.
    EXPECT_FALSE(hostsim::write_step(nullptr, {{names[0], {tiny}}}, 1e-3,
                                     [&text](const std::string &piece) { text += piece; }, &left_out, &error));
    EXPECT_EQ(error, "nothing to write as STEP: no shape, and no curve or edge");
    EXPECT_TRUE(text.empty());
}

TEST_F(step_writer, a_part_from_elsewhere_is_its_curves_and_joined_ones_named_for_their_pass)
{
    standin::part part;
    standin::part_object line;
    line.tag = 1;
    line.points = {{0, 0, 0}, {4, 0, 0}};
    standin::part_object polyline;  // a part file's arc: its points, no exact geometry
    polyline.tag = 2;
    polyline.kind = standin::object_kind::arc;
    polyline.points = {{4, 0, 0}, {6, 2, 0}, {4, 4, 0}};
    standin::part_object point;
    point.tag = 3;
    point.kind = standin::object_kind::point;
    point.points = {{9, 9, 9}};
    standin::part_object joined;
    joined.tag = 4;
    joined.kind = standin::object_kind::spline;
    joined.points = {{0, 0, 0}, {4, 0, 0}, {6, 2, 0}, {4, 4, 0}};
    joined.joined_from = {1, 2};
    // Each object has to be accepted, or the wires below would be fewer for a reason that has
    // nothing to do with part_wires.
    for (auto *o : {&line, &polyline, &point, &joined}) ASSERT_TRUE(part.add(*o));

    // With true the part's other curves come along after the joined one; the point gives no wire,
    // so four objects make three.
    std::vector<step_wire> every = hostsim::part_wires(part, {{4, {1, 2}}}, true);
    ASSERT_EQ(every.size(), 3u);
    EXPECT_EQ(every[0].name, "pass 1: curve 4");
    EXPECT_EQ(every[0].pieces.size(), 3u);
    EXPECT_EQ(every[0].group, "");
    EXPECT_EQ(every[1].name, "line 1");
    EXPECT_EQ(every[2].name, "arc 2");
    // Without exact geometry the arc is written as the lines between its points: three points, two
    // pieces.
    EXPECT_EQ(every[2].pieces.size(), 2u);
    EXPECT_EQ(every[1].group, "curves");
    EXPECT_EQ(every[2].group, "curves");
    // With false the joined curve is the only one to come back, and the curves it was made from
    // stay out.
    std::vector<step_wire> joined_only = hostsim::part_wires(part, {{4, {1, 2}}}, false);
    ASSERT_EQ(joined_only.size(), 1u);

    // The joined curve a product of its own; the others one product together.
    read_model out = read_back(written("", every), {"pass 1: curve 4", "curves"});
    ASSERT_EQ(out.wires.size(), 2u);
    EXPECT_EQ(edges_of(out.wires["pass 1: curve 4"], 1e-9).edges.size(), 3u);
    // The group's name takes the place of the wires' own: the line's one edge and the arc's two
    // are read back as one shape called \"curves\".
    EXPECT_EQ(edges_of(out.wires["curves"], 1e-9).edges.size(), 3u);
    EXPECT_EQ(counted(out.bodies), (counts{0, 0, 0}));
}

}  // namespace
