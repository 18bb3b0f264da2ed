// A model's shapes as the part's bodies, faces and edges (see step_part.h):
// one object a distinct edge, found in one map of the whole model, so that an
// edge that two faces (or two bodies) share is one object.
#include "formats/step/step_shapes.h"

#include <BRepTools.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_MapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>

#include <vector>

namespace hostsim::step {

namespace {

using standin::object_kind;

class model_builder {
public:
    model_builder(double tolerance, step_part *model) : tolerance_(tolerance), model_(model) {}

    void add_body(const TopoDS_Shape &body)
    {
        const int number = static_cast<int>(++model_->bodies);
        for (TopExp_Explorer e(body, TopAbs_FACE); e.More(); e.Next()) {
            const int before = faces_.Extent();
            if (faces_.Add(e.Current()) == before) continue;  // a face two bodies share: numbered once
            add_face(TopoDS::Face(e.Current()), number);
        }
    }

    // A free edge: a curve, in the direction it has in its wire.
    void add_curve(const TopoDS_Edge &edge)
    {
        if (BRep_Tool::Degenerated(edge)) return;
        const int before = edges_.Extent();
        if (edges_.Add(edge) == before) return;
        tags_.push_back(add_object(edge, 0));
        if (tags_.back() != NULL_TAG) ++model_->curves;
    }

    void add_point(const TopoDS_Vertex &vertex)
    {
        const int before = vertices_.Extent();
        if (vertices_.Add(vertex) == before) return;
        gp_Pnt p = BRep_Tool::Pnt(vertex);
        standin::part_object object;
        object.tag = next_tag();
        object.kind = object_kind::point;
        object.points = {{p.X(), p.Y(), p.Z()}};
        model_->part.add(std::move(object));
        ++model_->points;
    }

private:
    void add_face(const TopoDS_Face &face, int body)
    {
        standin::part_face out;
        out.number = static_cast<int>(model_->part.faces.size()) + 1;
        out.body = body;
        std::vector<TopoDS_Wire> wires;
        for (TopoDS_Iterator it(face); it.More(); it.Next())
            if (it.Value().ShapeType() == TopAbs_WIRE) wires.push_back(TopoDS::Wire(it.Value()));
        if (wires.size() > 1) {
            // The outer loop first, then the holes' in the face's order.
            TopoDS_Wire outer = BRepTools::OuterWire(face);
            for (std::size_t i = 1; i < wires.size(); ++i) {
                if (wires[i].IsSame(outer)) {
                    std::swap(wires[0], wires[i]);
                    break;
                }
            }
        }
        for (const TopoDS_Wire &wire : wires) {
            std::vector<tag_t> loop = loop_of(wire, face, body);
            if (!loop.empty()) out.loops.push_back(std::move(loop));
        }
        model_->part.faces.push_back(std::move(out));
    }

    // The tags of a wire's edges in their order around the face: the wire's
    // own order where each edge ends where the next begins (as a model's
    // loops are read), else as the wire explorer walks it, which costs more
    // (it works in the face's parameters). Edges it cannot walk (internal
    // ones, a wire not connected) follow the walk, in the wire's order.
    std::vector<tag_t> loop_of(const TopoDS_Wire &wire, const TopoDS_Face &face, int body)
    {
        std::vector<tag_t> loop;
        std::vector<TopoDS_Edge> edges;
        for (TopoDS_Iterator it(wire); it.More(); it.Next())
            if (it.Value().ShapeType() == TopAbs_EDGE) edges.push_back(TopoDS::Edge(it.Value()));
        bool in_order = true;
        for (std::size_t i = 0; i < edges.size() && in_order; ++i) {
            TopAbs_Orientation o = edges[i].Orientation();
            in_order = (o == TopAbs_FORWARD || o == TopAbs_REVERSED) &&
                       TopExp::LastVertex(edges[i], true).IsSame(TopExp::FirstVertex(edges[(i + 1) % edges.size()], true));
        }
        if (in_order) {
            for (const TopoDS_Edge &edge : edges) take(edge, body, &loop);
            return loop;
        }
        TopTools_MapOfShape walked;
        for (BRepTools_WireExplorer we(wire, face); we.More(); we.Next()) {
            walked.Add(we.Current());
            take(we.Current(), body, &loop);
        }
        for (const TopoDS_Edge &edge : edges)
            if (!walked.Contains(edge)) take(edge, body, &loop);
        return loop;
    }

    void take(const TopoDS_Edge &edge, int body, std::vector<tag_t> *loop)
    {
        tag_t tag = edge_tag(edge, body);
        if (tag != NULL_TAG) loop->push_back(tag);
    }

    // The edge's object, made when it is first met; NULL_TAG for one that makes none.
    tag_t edge_tag(const TopoDS_Edge &edge, int body)
    {
        const int before = edges_.Extent();
        const int index = edges_.Add(edge);
        if (index <= before) return tags_[static_cast<std::size_t>(index - 1)];
        tag_t tag = NULL_TAG;
        if (BRep_Tool::Degenerated(edge)) {
            ++model_->left_out["degenerate edge"];
        } else {
            tag = add_object(edge, body);
            if (tag != NULL_TAG) ++model_->edges;
        }
        tags_.push_back(tag);
        return tag;
    }

    tag_t add_object(const TopoDS_Edge &edge, int body)
    {
        edge_geometry geometry;
        std::string why;
        bool made = false;
        try {
            made = geometry_of(edge, tolerance_, &geometry, &why);
        } catch (const Standard_Failure &) {
            // One edge Open CASCADE cannot evaluate costs that edge, not the model.
            why = "edge whose curve Open CASCADE could not evaluate";
        }
        if (!made) {
            ++model_->left_out[why];
            return NULL_TAG;
        }
        standin::part_object object;
        object.tag = next_tag();
        object.kind = body ? object_kind::edge : geometry.kind;
        object.points = std::move(geometry.points);
        object.exact = true;
        object.pieces = std::move(geometry.pieces);
        object.body = body;
        tag_t tag = object.tag;
        model_->part.add(std::move(object));
        return tag;
    }

    tag_t next_tag() { return static_cast<tag_t>(model_->part.objects().size() + 1); }

    double tolerance_;
    step_part *model_;
    TopTools_IndexedMapOfShape faces_;
    TopTools_IndexedMapOfShape edges_;  // every edge met, degenerate ones too
    std::vector<tag_t> tags_;           // the object of edges_(i + 1); NULL_TAG for none
    TopTools_IndexedMapOfShape vertices_;
};

}  // namespace

void add_shapes(const TopoDS_Shape &shape, double tolerance, step_part *model)
{
    model_builder builder(tolerance, model);
    // Solids, then sheets (shells in no solid), then faces in no shell.
    for (TopExp_Explorer e(shape, TopAbs_SOLID); e.More(); e.Next()) builder.add_body(e.Current());
    for (TopExp_Explorer e(shape, TopAbs_SHELL, TopAbs_SOLID); e.More(); e.Next()) builder.add_body(e.Current());
    for (TopExp_Explorer e(shape, TopAbs_FACE, TopAbs_SHELL); e.More(); e.Next()) builder.add_body(e.Current());
    // Wireframe: wires in no face, edges in no wire, vertices in no edge.
    for (TopExp_Explorer w(shape, TopAbs_WIRE, TopAbs_FACE); w.More(); w.Next()) {
        for (BRepTools_WireExplorer we(TopoDS::Wire(w.Current())); we.More(); we.Next()) builder.add_curve(we.Current());
        for (TopExp_Explorer e(w.Current(), TopAbs_EDGE); e.More(); e.Next()) builder.add_curve(TopoDS::Edge(e.Current()));
    }
    for (TopExp_Explorer e(shape, TopAbs_EDGE, TopAbs_WIRE); e.More(); e.Next()) builder.add_curve(TopoDS::Edge(e.Current()));
    for (TopExp_Explorer e(shape, TopAbs_VERTEX, TopAbs_EDGE); e.More(); e.Next())
        builder.add_point(TopoDS::Vertex(e.Current()));
}

}  // namespace hostsim::step
