// The STEP reader on models made here with Open CASCADE: what it reads
// against Open CASCADE's own maps of the same file, every edge's ends and
// points against the edge, and models it must refuse.
#include "formats/step/step_part.h"
#include "formats/dxf/curve_pieces.h"
#include "formats/json/pick_rule.h"
#include "step_models.h"

#include "hostsim_run.h"

#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <GeomAPI_ProjectPointOnCurve.hxx>
#include <Geom_Curve.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>

#include <functional>
#include <map>
#include <set>

namespace {

using standin::point3;

// What Open CASCADE itself finds in a STEP file.
struct occt_counts {
    // Counts of distinct shapes. `edges` leaves out the degenerate ones, so `edges + degenerate`
    // is the size of the model's edge map.
    int solids = 0, faces = 0, edges = 0, degenerate = 0;
    double tolerance = 0;           // the largest of its vertices'
    // `by_ends` refers to these by index, which stays valid while the vector grows. edge_of
    // returns pointers into it, so the occt_counts has to outlive whatever edge_of returned.
    std::vector<TopoDS_Edge> kept;  // the edges that are not degenerate
    // Each kept edge by its vertices' points, the first vertex's first: kept[i]
    std::multimap<std::array<double, 6>, std::size_t> by_ends;
};

// A file that cannot be read gives zero counts, not a failure here; the comparison of counts in
// check_against_occt then fails for a part that has faces or edges.
occt_counts occt_read(const std::string &path)
{
    STEPControl_Reader reader;
    occt_counts out;
    if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) return out;
    reader.TransferRoots();
    TopoDS_Shape shape = reader.OneShape();
    // These maps hold a shape once per location and ignore its orientation. An edge shared by two
    // faces therefore counts once (a box gives 12 edges, not 24), while two placed copies of a
    // part count twice.
    TopTools_IndexedMapOfShape solids, faces, edges;
    TopExp::MapShapes(shape, TopAbs_SOLID, solids);
    TopExp::MapShapes(shape, TopAbs_FACE, faces);
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    out.solids = solids.Extent();
    out.faces = faces.Extent();
    // Open CASCADE's indexed maps count from 1 up to and including Extent().
    for (int i = 1; i <= edges.Extent(); ++i) {
        const TopoDS_Edge &edge = TopoDS::Edge(edges(i));
        // A degenerate edge, such as the one at a sphere's pole, has no 3D curve, so distance_to
        // could not measure against it. It is counted but not kept.
        if (BRep_Tool::Degenerated(edge)) ++out.degenerate;
        else out.kept.push_back(edge);
    }
    for (std::size_t i = 0; i < out.kept.size(); ++i) {
        TopoDS_Vertex v1, v2;
        // The last argument makes the vertices follow the edge's orientation: v1 is where the edge
        // starts as it runs, not where its curve does.
        TopExp::Vertices(out.kept[i], v1, v2, true);
        // An edge without both vertices still counts in `kept`, but it gets no key and so edge_of
        // can never find it.
        if (v1.IsNull() || v2.IsNull()) continue;
        gp_Pnt a = BRep_Tool::Pnt(v1), b = BRep_Tool::Pnt(v2);
        // The key is the six coordinates compared as exact doubles. It takes a multimap because
        // edges can share both ends: two half circles between the same vertices have equal keys.
        out.by_ends.insert({{a.X(), a.Y(), a.Z(), b.X(), b.Y(), b.Z()}, i});
    }
    out.edges = static_cast<int>(out.kept.size());
    TopTools_IndexedMapOfShape vertices;
    TopExp::MapShapes(shape, TopAbs_VERTEX, vertices);
    for (int i = 1; i <= vertices.Extent(); ++i)
        out.tolerance = std::max(out.tolerance, BRep_Tool::Tolerance(TopoDS::Vertex(vertices(i))));
    return out;
}

// How far `p` is from the edge's curve, over the edge's range.
double distance_to(const TopoDS_Edge &edge, const point3 &p)
{
    double first = 0, last = 0;
    // This form of Curve() returns the curve with the edge's location already applied, so it can
    // be compared with `p` in the model's coordinates, also for a placed copy in an assembly.
    Handle(Geom_Curve) curve = BRep_Tool::Curve(edge, first, last);
    GeomAPI_ProjectPointOnCurve projection(gp_Pnt(p[0], p[1], p[2]), curve, first, last);
    // LowerDistance() raises when there is no foot, hence the check. For a line from x = 0 to x =
    // 10 and a point at x = 12, the foot lies outside the range, and the ends below give the
    // distance 2.
    double best = projection.NbPoints() > 0 ? projection.LowerDistance() : INFINITY;
    // The ends too: the nearest point may be one, where no perpendicular foot is.
    for (double u : {first, last}) best = std::min(best, curve->Value(u).Distance(gp_Pnt(p[0], p[1], p[2])));
    return best;
}

// The edge of the model whose vertices are `object`'s ends, exactly, and
// that every point and every piece's point lies on; nullptr when none is.
const TopoDS_Edge *edge_of(const standin::part_object &object, const occt_counts &occt, double allowance)
{
    // The object must have at least one point. Its first and last points serve as the lookup key,
    // so they must equal the vertices bit for bit; `allowance` does not apply to them.
    const point3 &a = object.points.front(), &b = object.points.back();
    // An object may run against the edge it came from, so both orders of the ends are tried. For a
    // closed edge the two keys are the same and its candidates are merely looked at twice.
    for (const std::array<double, 6> &ends : {std::array<double, 6>{a[0], a[1], a[2], b[0], b[1], b[2]},
                                              std::array<double, 6>{b[0], b[1], b[2], a[0], a[1], a[2]}}) {
        auto [from, to] = occt.by_ends.equal_range(ends);
        for (auto it = from; it != to; ++it) {
            const TopoDS_Edge &edge = occt.kept[it->second];
            // Sharing both ends is not enough: a chord and an arc can do that. The points along
            // the object decide between the candidates, and after the first miss `on && ...` skips
            // the remaining projections.
            bool on = true;
            for (const point3 &p : object.points) on = on && distance_to(edge, p) <= allowance;
            const standin::exact_pieces pieces(object);
            // The exact pieces are tested apart from the points, since a polyline could lie on the
            // edge while the exact geometry does not. The fractions include both ends and are not
            // symmetric about the middle.
            for (const standin::curve_piece &piece : pieces.get())
                for (double f : {0.0, 0.1, 0.37, 0.5, 0.81, 1.0})
                    on = on && distance_to(edge, hostsim::dxf::point_on(piece, f)) <= allowance;
            if (on) return &edge;
        }
    }
    return nullptr;
}

class step_reader : public hostsim_run {
protected:
    // Without a tolerance the reader takes one from the model, as `tolerance_from` then tells. A
    // failed read is reported with EXPECT, because ASSERT needs a function returning void, and the
    // test goes on with an empty part.
    hostsim::step_part read(const std::string &name, std::optional<double> tolerance = std::nullopt)
    {
        std::string error;
        std::optional<hostsim::step_part> model = hostsim::load_step(at(name), tolerance, &error);
        EXPECT_TRUE(model) << error;
        return model ? std::move(*model) : hostsim::step_part();
    }
};

// Each model written, read, and checked against Open CASCADE's maps of the same file.
struct model_case {
    const char *name;
    // A function rather than a shape, so that the model is built inside the loop, under the
    // SCOPED_TRACE that names it.
    std::function<TopoDS_Shape()> make;
    std::size_t bodies;
};

// The model in `path` read, and checked against Open CASCADE's own maps of
// it: the counts, each loop running end to end and closing within `gap`,
// each edge in a loop, its ends its vertices exactly and its points on it
// within `allowance` (both at least the model's largest vertex tolerance:
// a vertex is that far from its edges' curves).
hostsim::step_part check_against_occt(const std::string &path, double gap, double allowance)
{
    std::string error;
    std::optional<hostsim::step_part> read = hostsim::load_step(path, std::nullopt, &error);
    EXPECT_TRUE(read) << error;
    if (!read) return {};
    hostsim::step_part &model = *read;
    occt_counts occt = occt_read(path);
    // Two edges meeting at a vertex may each end a tolerance away from it, on opposite sides,
    // hence twice the tolerance. With a vertex tolerance of 1e-5, a `gap` of 1e-6 becomes 2e-5.
    gap = std::max(gap, 2 * occt.tolerance);
    allowance = std::max(allowance, occt.tolerance);
    EXPECT_EQ(model.part.faces.size(), static_cast<std::size_t>(occt.faces));
    // Open CASCADE's edge map does not tell edges of faces from edges of free wires, while the
    // reader counts them apart as `edges` and `curves`, so the sum is compared.
    EXPECT_EQ(model.edges + model.curves, static_cast<std::size_t>(occt.edges));
    // `left_out` has no entry for a reason that never occurred, and at() would throw on it, so a
    // missing key is read as zero.
    EXPECT_EQ(model.left_out.count("degenerate edge") ? model.left_out.at("degenerate edge") : 0u,
              static_cast<std::size_t>(occt.degenerate));
    // Gathered while walking the faces and used in the second pass below, which looks for edges of
    // bodies that no face names.
    std::set<tag_t> in_loops;
    for (const standin::part_face &face : model.part.faces) {
        EXPECT_FALSE(face.loops.empty()) << "face " << face.number;
        // Bodies are numbered from 1; 0 marks an object outside any body, as the second pass
        // relies on.
        EXPECT_GE(face.body, 1);
        EXPECT_LE(face.body, static_cast<int>(model.bodies));
        for (const std::vector<tag_t> &loop : face.loops) {
            for (std::size_t i = 0; i < loop.size(); ++i) {
                in_loops.insert(loop[i]);
                const standin::part_object *a = model.part.find(loop[i]);
                // The modulo makes the last edge meet the first, which is the test that the loop
                // closes. In a loop of one edge, a and b are the same object and `meet` is 0.
                const standin::part_object *b = model.part.find(loop[(i + 1) % loop.size()]);
                if (!a || !b) {
                    ADD_FAILURE() << "face " << face.number << " names an object the part does not have";
                    continue;
                }
                // A loop holds tags without directions, and two faces sharing an edge go round it
                // in opposite ways. Which ends touch is therefore unknown, and the nearest of the
                // four pairs is taken.
                double meet = std::min({standin::distance(a->points.back(), b->points.front()),
                                        standin::distance(a->points.back(), b->points.back()),
                                        standin::distance(a->points.front(), b->points.front()),
                                        standin::distance(a->points.front(), b->points.back())});
                EXPECT_LE(meet, gap) << "face " << face.number << ", edges " << a->tag << " and " << b->tag;
            }
        }
    }
    for (const standin::part_object &object : model.part.objects()) {
        // A point has no curve, so neither the exactness check nor the search for a matching edge
        // applies to it.
        if (object.kind == standin::object_kind::point) continue;
        EXPECT_TRUE(object.exact);
        // Free curves have body 0 and belong to no face, so being in a loop is asked only of
        // objects with a body.
        if (object.body != 0) {
            EXPECT_EQ(object.kind, standin::object_kind::edge);
            EXPECT_TRUE(in_loops.count(object.tag)) << "edge " << object.tag << " is in no loop";
        }
        EXPECT_TRUE(edge_of(object, occt, allowance)) << "edge " << object.tag << " matches no edge of the model";
    }
    // `model` is a reference into the optional, so a plain return would copy the part; the move
    // avoids that.
    return std::move(model);
}

TEST_F(step_reader, reads_every_body_face_and_edge_as_open_cascade_maps_them)
{
    // The number of bodies is given by hand because the map of solids cannot supply it: a face in
    // no shell is a body for the reader but not a solid.
    const model_case cases[] = {
        {"box_with_filleted_edge", step_models::box_with_filleted_edge, 1},
        {"plate_with_slot_and_hole", step_models::plate_with_slot_and_hole, 1},
        {"revolved_part", step_models::revolved_part, 1},
        {"bspline_face", step_models::bspline_face, 1},  // a face in no shell: a body of its own
        {"part_with_tiny_edge", step_models::part_with_tiny_edge, 1},
        {"sphere_and_cone", step_models::sphere_and_cone, 2},
    };
    for (const model_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string(c.name) + ".step";
        ASSERT_TRUE(step_models::write_step(c.make(), at(file)));
        // The two limits are floors; check_against_occt raises them where the model's own vertex
        // tolerances are larger.
        hostsim::step_part model = check_against_occt(at(file), 1e-6, 1e-7);
        EXPECT_EQ(model.bodies, c.bodies);
        EXPECT_EQ(model.curves, 0u);
    }
}

// Models made elsewhere, as Debian's occt-misc ships them: its STEP files,
// and its BRep models written as STEP here.
TEST_F(step_reader, reads_real_models_as_open_cascade_maps_them)
{
    const fs::path data = "/usr/share/opencascade/data";
    // The skip is reported as such and ends the test here, so a machine without the samples does
    // not show it as passed.
    if (!fs::exists(data / "step")) GTEST_SKIP() << "no real models to read: Open CASCADE's samples (occt-misc) are not installed";
    std::vector<std::string> models;
    for (const fs::directory_entry &entry : fs::directory_iterator(data / "step")) models.push_back(entry.path().string());
    for (const char *name : {"Motor-c", "CrankArm", "Pump_Nut", "Pump_TopCover", "bottle", "hammer", "MODERN_Sink_1",
                             "Axis_of_bearing", "Top", "asahi"}) {
        TopoDS_Shape shape;
        BRep_Builder builder;
        fs::path brep = data / "occ" / (std::string(name) + ".brep");
        // A sample that is absent or does not read is passed over, so the models checked are those
        // this installation has.
        if (!fs::exists(brep) || !BRepTools::Read(shape, brep.string().c_str(), builder)) continue;
        ASSERT_TRUE(step_models::write_step(shape, at(std::string(name) + ".step")));
        models.push_back(at(std::string(name) + ".step"));
    }
    for (const std::string &path : models) {
        SCOPED_TRACE(path);
        hostsim::step_part model = check_against_occt(path, 1e-6, 1e-6);
        // Guards against an empty result: with no objects, the checks made per object would have
        // nothing to look at.
        EXPECT_GT(model.edges + model.curves, 0u);
    }
}

TEST_F(step_reader, finds_seams_short_edges_and_the_kinds_of_curve)
{
    ASSERT_TRUE(step_models::write_step(step_models::revolved_part(), at("revolved.step")));
    hostsim::step_part revolved = read("revolved.step");
    // A turned face's loop holds its seam twice; the face's pick takes it once, in loop order.
    bool seam = false;
    for (const standin::part_face &face : revolved.part.faces) {
        const std::vector<tag_t> &loop = face.loops.front();
        // A tag that occurs twice makes the set smaller than the loop. A loop {1, 2, 3, 2} has
        // three distinct tags out of four, is taken for one with a seam, and must be picked as {1,
        // 2, 3}.
        std::set<tag_t> distinct(loop.begin(), loop.end());
        if (distinct.size() == loop.size()) continue;
        seam = true;
        hostsim::pick_rule rule;
        rule.how = hostsim::pick_rule::by::face;
        rule.face = face.number;
        std::vector<tag_t> once;
        for (tag_t tag : loop)
            if (std::find(once.begin(), once.end(), tag) == once.end()) once.push_back(tag);
        EXPECT_EQ(hostsim::picked_by(rule, revolved.part), once) << "face " << face.number;
    }
    // Faces without a repeated tag are skipped above, so without this check a model with no seam
    // would pass with the pick never tried.
    EXPECT_TRUE(seam);
    std::set<standin::piece_kind> kinds;
    for (const standin::part_object &object : revolved.part.objects()) {
        const standin::exact_pieces pieces(object);
        for (const standin::curve_piece &piece : pieces.get()) kinds.insert(piece.kind);
    }
    EXPECT_TRUE(kinds.count(standin::piece_kind::arc));

    ASSERT_TRUE(step_models::write_step(step_models::part_with_tiny_edge(), at("tiny.step")));
    hostsim::step_part tiny = read("tiny.step");
    // Measured from end to end and not along the curve, so a closed edge would count as short too.
    std::size_t short_edges = 0;
    for (const standin::part_object &object : tiny.part.objects())
        if (standin::distance(object.points.front(), object.points.back()) < 1e-6) ++short_edges;
    EXPECT_EQ(short_edges, 2u);  // in the bottom face and in the top one

    ASSERT_TRUE(step_models::write_step(step_models::bspline_face(), at("bspline.step")));
    hostsim::step_part bspline = read("bspline.step");
    ASSERT_EQ(bspline.edges, 4u);
    for (const standin::part_object &object : bspline.part.objects()) {
        const standin::exact_pieces pieces(object);
        ASSERT_EQ(pieces.get().size(), 1u);
        EXPECT_EQ(pieces.get()[0].kind, standin::piece_kind::spline);
        // Repeated knots span nothing, so the set keeps the distinct ones. Three distinct knots
        // make 2 spans, 16 segments and 17 points; from 32 spans on, the cap of 256 segments holds
        // and there are 257 points.
        std::set<double> knots(pieces.get()[0].knots.begin(), pieces.get()[0].knots.end());
        EXPECT_EQ(object.points.size(), std::min<std::size_t>(256, 8 * (knots.size() - 1)) + 1)
            << "8 segments a knot span";
    }
}

TEST_F(step_reader, reads_free_wires_as_curves_and_free_vertices_as_points)
{
    ASSERT_TRUE(step_models::write_step(step_models::box_and_wireframe(), at("wireframe.step")));
    hostsim::step_part model = read("wireframe.step");
    EXPECT_EQ(model.bodies, 1u);
    EXPECT_EQ(model.edges, 12u);
    EXPECT_EQ(model.curves, 2u);
    EXPECT_EQ(model.points, 1u);
    // A multiset compares kinds and their number at once: two lines and a point would not equal a
    // line, an arc and a point.
    std::multiset<standin::object_kind> kinds;
    for (const standin::part_object &object : model.part.objects())
        if (object.body == 0) kinds.insert(object.kind);
    EXPECT_EQ(kinds, (std::multiset<standin::object_kind>{standin::object_kind::line, standin::object_kind::arc,
                                                          standin::object_kind::point}));
}

TEST_F(step_reader, flattens_an_assembly_with_its_placements)
{
    ASSERT_TRUE(step_models::write_assembly(step_models::box_with_filleted_edge(), at("assembly.step")));
    ASSERT_TRUE(step_models::write_step(step_models::box_with_filleted_edge(), at("part.step")));
    hostsim::step_part assembly = read("assembly.step"), part = read("part.step");
    EXPECT_EQ(assembly.bodies, 2u);
    EXPECT_EQ(assembly.part.faces.size(), 2 * part.part.faces.size());
    EXPECT_EQ(assembly.edges, 2 * part.edges);
    // The map tells shapes apart by location, so the two placed copies of one part give separate
    // edges here and the total can be compared.
    occt_counts occt = occt_read(at("assembly.step"));
    EXPECT_EQ(assembly.edges, static_cast<std::size_t>(occt.edges));
    // The second copy is turned a quarter about z and moved by (200, 50, 0).
    std::size_t moved = 0;
    for (const standin::part_object &object : assembly.part.objects()) {
        if (object.body != 2) continue;
        const point3 &p = object.points.front();
        // The quarter turn takes (x, y) to (-y, x), and then the move is added: (5, 30) becomes
        // (-30, 5) and then (170, 55). So x runs down from 200 by the part's depth in y, at most
        // 30, and y starts at 50.
        EXPECT_GE(p[0], 200 - 30 - 1e-9);
        EXPECT_LE(p[0], 200 + 1e-9);
        EXPECT_GE(p[1], 50 - 1e-9);
        ++moved;
        EXPECT_TRUE(edge_of(object, occt, 1e-7)) << "edge " << object.tag;
    }
    // Shows that the loop above did meet the second copy, and with as many edges as the single
    // part has.
    EXPECT_EQ(moved, part.edges);
}

TEST_F(step_reader, gives_lengths_in_millimetres_and_names_the_unit_and_tolerance)
{
    ASSERT_TRUE(step_models::write_step(BRepPrimAPI_MakeBox(10, 20, 30).Shape(), at("inch.step"), "INCH"));
    hostsim::step_part inch = read("inch.step");
    EXPECT_EQ(inch.unit, "inch");
    double largest = 0;
    for (const standin::part_object &object : inch.part.objects())
        for (const point3 &p : object.points) largest = std::max(largest, std::fabs(p[2]));
    // In inches the height of 30 mm is about 1.181, which is what `largest` would be if the file's
    // unit were not applied.
    EXPECT_NEAR(largest, 30, 1e-9);
    EXPECT_EQ(inch.tolerance_from, "precision");
    EXPECT_GT(inch.part.distance_tolerance, 0);
    EXPECT_LT(inch.part.distance_tolerance, 1e-3);
    EXPECT_NE(hostsim::step_summary("inch.step", inch).find("lengths in mm (the model's unit: inch)"), std::string::npos)
        << hostsim::step_summary("inch.step", inch);

    // The same file once more, now with a tolerance from the caller: it must replace the one taken
    // from the model, and `tolerance_from` must say so.
    hostsim::step_part given = read("inch.step", 0.25);
    EXPECT_EQ(given.part.distance_tolerance, 0.25);
    EXPECT_EQ(given.tolerance_from, "given");
}

// hostsim given a model it must refuse: one line, exit 2, nothing written.
TEST_F(step_reader, refuses_bad_models_in_one_line)
{
    ASSERT_TRUE(step_models::write_step(step_models::box_with_filleted_edge(), at("good.step")));
    ASSERT_TRUE(step_models::write_step(BRepBuilderAPI_MakeVertex(gp_Pnt(1, 2, 3)).Vertex(), at("point.step")));
    const std::string good = read_file(at("good.step"));
    // A valid header alone, so that no_shape.step fails for its empty data section and not for how
    // it begins.
    const std::string header = good.substr(0, good.find("DATA;"));
    // An entity that does not parse, on a line of its own before #10.
    std::string garbled = good;
    // The + 1 steps over the newline, so `entity` is where line #10 begins. The text before it is
    // the same in `good` and `garbled`, so the offset serves both.
    const std::size_t entity = garbled.find("\n#10 = ") + 1;
    garbled.insert(entity, "#10=(((;\n");
    const std::string garbled_line = std::to_string(std::count(good.begin(), good.begin() + entity, '\n') + 1);
    // The searched text is 7 characters long, so + 10 keeps three characters of the entity after
    // \"#12 = \". The closing line is put back so that the check for a missing end does not answer
    // first and the parser has to.
    std::string cut_mid_entity = good.substr(0, good.find("\n#12 = ") + 10) + "\nEND-ISO-10303-21;\n";
    struct bad_case {
        const char *name;
        std::string text;
        const char *said;
    };
    const bad_case cases[] = {
        {"empty.step", "", "empty: no STEP model in it"},
        {"not_step.step", "solid cube\n  facet normal 0 0 1\n", ":1: not a STEP model: it does not begin with ISO-10303-21;"},
        {"cut_short.step", good.substr(0, good.size() / 2), ": cut short: the model ends here, without END-ISO-10303-21;"},
        {"no_shape.step", header + "DATA;\nENDSEC;\nEND-ISO-10303-21;\n", "empty: the model holds no shape"},
        {"only_a_point.step", read_file(at("point.step")), "nothing to join: the model has no edges or curves"},
        {"garbled.step", garbled, "not a STEP model that can be read: incorrect syntax"},
        {"cut_mid_entity.step", cut_mid_entity, "not a STEP model that can be read"},
    };
    for (const bad_case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(at(c.name), c.text);
        // Both outputs are asked for, so that their absence afterwards shows the refusal came
        // before anything was written.
        run_result r = run({at(c.name), "--out", at("out.json"), "--report", at("report.json")});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // rfind with position 0 matches at the start alone: the message must begin with the
        // program's name and the file's path.
        EXPECT_EQ(r.err.rfind("hostsim: " + at(c.name), 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(at("out.json")));
        EXPECT_FALSE(fs::exists(at("report.json")));
    }
    // Where the parser stopped, as a line of the file: the bad entity's, or the next, where it saw the fault.
    run_result r = run({at("garbled.step")});
    const std::string next_line = std::to_string(std::stoi(garbled_line) + 1);
    EXPECT_TRUE(r.err.find("garbled.step:" + garbled_line + ": not a STEP model") != std::string::npos ||
                r.err.find("garbled.step:" + next_line + ": not a STEP model") != std::string::npos)
        << r.err;
}

TEST_F(step_reader, reads_a_model_behind_a_byte_order_mark_and_before_padding)
{
    ASSERT_TRUE(step_models::write_step(step_models::box_with_filleted_edge(), at("good.step")));
    const std::string good = read_file(at("good.step"));
    // The 100 zero bytes need the constructor that takes a length; a string literal would end at
    // the first of them.
    write_file(at("framed.step"), "\xEF\xBB\xBF" + good + std::string(100, '\0'));
    EXPECT_EQ(read("framed.step").edges, read("good.step").edges);
}

TEST_F(step_reader, hostsim_joins_a_face_loop_picked_by_its_number)
{
    ASSERT_TRUE(step_models::write_step(step_models::plate_with_slot_and_hole(), at("plate.step")));
    hostsim::step_part model = read("plate.step");
    // A face with a hole: its outer loop joins, its loops all at once do not.
    int holed = 0;
    // The first face with three loops is taken, an outline and two openings; 0 stands for none
    // found yet. The number is looked up because the test does not know how the reader numbers the
    // faces.
    for (const standin::part_face &face : model.part.faces)
        if (face.loops.size() == 3 && holed == 0) holed = face.number;
    ASSERT_NE(holed, 0);
    write_file(at("outer.json"), "{\"dialogs\": [{\"select\": {\"face\": " + std::to_string(holed) +
                                     "}}, {}, {\"select\": []}]}");
    run_result r = run({at("plate.step"), "--session", at("outer.json"), "--out", at("joined.json")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 joined curve created"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.rfind(at("plate.step") + ": 1 body, ", 0), 0u) << r.out;

    // The same face with `all` takes its three loops together. The run still exits with 0, but no
    // joined curve comes of it.
    write_file(at("typed.txt"), "face " + std::to_string(holed) + " all\n\n\n");
    r = run({at("plate.step"), "--interactive"}, read_file(at("typed.txt")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("0 joined curves created"), std::string::npos) << r.out;  // three loops make no one curve

    // A face number the part does not have is an error with exit code 2, unlike a selection that
    // merely does not join.
    write_file(at("no_face.json"), "{\"dialogs\": [{\"select\": {\"face\": 999}}]}");
    r = run({at("plate.step"), "--session", at("no_face.json")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("no face 999 in the part"), std::string::npos) << r.err;
}

}  // namespace
