#include "formats/step/step_writer.h"

#include "formats/dxf/curve_pieces.h"
#include "formats/vectors.h"

#include <netdb.h>
#include <unistd.h>

#include <APIHeaderSection_MakeHeader.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Interface_Static.hxx>
#include <STEPControl_Controller.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Precision.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <Standard_Failure.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_WorkSession.hxx>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <streambuf>

namespace hostsim {

using standin::curve_piece;
using standin::piece_kind;
using standin::point3;

struct step_model::document {
    Handle(TDocStd_Document) doc;
    std::string schema;  // the schema to write it in, as OCCT's writer names it; empty: its default
};

namespace {

using namespace vectors;

constexpr double pi = 3.14159265358979323846;

// OCCT reports its progress on its default messenger, to the standard output:
// silenced while it works for hostsim, and given back after.
class quiet_occt {
public:
    quiet_occt() : saved_(Message::DefaultMessenger()->Printers())
    {
        Message::DefaultMessenger()->ChangePrinters().Clear();
    }
    ~quiet_occt() { Message::DefaultMessenger()->ChangePrinters() = saved_; }
    quiet_occt(const quiet_occt &) = delete;
    quiet_occt &operator=(const quiet_occt &) = delete;

private:
    Message_SequenceOfPrinters saved_;
};

std::string failure_text(const Standard_Failure &failure)
{
    const char *message = failure.GetMessageString();
    std::string text = failure.DynamicType()->Name();
    if (message && *message) text += std::string(": ") + message;
    return text;
}

// The schema that OCCT's writer takes for the one a model's header names
// (AP203 only where the machine's name resolves, else AP214):
// AP242 and AP203 as they are, anything else as OCCT's default, AP214.
std::string schema_to_write(const std::string &header_schema)
{
    std::string name = header_schema;
    for (char &c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (name.find("AP242") != std::string::npos || name.find("MANAGED_MODEL_BASED") != std::string::npos)
        return "AP242DIS";
    if (name.find("CONFIG_CONTROL_DESIGN") != std::string::npos || name.find("AP203") != std::string::npos)
        return machine_name_resolves() ? "AP203" : "";
    return "";
}

// OCCT's writer takes its schema from a global setting: set while it writes, and set back after.
class schema_for_writing {
public:
    explicit schema_for_writing(const std::string &schema) : saved_(current())
    {
        if (!schema.empty()) Interface_Static::SetCVal("write.step.schema", schema.c_str());
    }
    ~schema_for_writing()
    {
        if (!saved_.empty()) Interface_Static::SetCVal("write.step.schema", saved_.c_str());
    }
    schema_for_writing(const schema_for_writing &) = delete;
    schema_for_writing &operator=(const schema_for_writing &) = delete;

private:
    // The setting exists once the STEP controller is set up: in a process that has read no STEP yet, not before.
    static std::string current()
    {
        STEPControl_Controller::Init();
        const char *value = Interface_Static::CVal("write.step.schema");
        return value ? value : "";
    }
    std::string saved_;
};

Handle(TDocStd_Document) new_document()
{
    Handle(TDocStd_Document) doc;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", doc);
    return doc;
}

// ---- Vectors ----

gp_Pnt pnt(const point3 &p) { return gp_Pnt(p[0], p[1], p[2]); }
point3 from_pnt(const gp_Pnt &p) { return {p.X(), p.Y(), p.Z()}; }

bool is_conic(const curve_piece &piece)
{
    return piece.kind == piece_kind::arc || piece.kind == piece_kind::ellipse;
}

point3 conic_point(const curve_piece &piece, double t)
{
    return add(piece.center, add(times(piece.axis_u, std::cos(t)), times(piece.axis_v, std::sin(t))));
}

// ---- A piece as OCCT's curve, run from the piece's start to its end ----

struct span {
    curve_piece piece;                  // lines and conics: moved and cut here, built at the end
    Handle(Geom_BSplineCurve) spline;   // splines: built first, clamped, then moved
    point3 start{}, end{};              // where its geometry starts and ends
};

// The B-spline of a spline piece, clamped to its range so that its first and
// last control points are its ends; null with `why` set when OCCT refuses it.
Handle(Geom_BSplineCurve) spline_of(const curve_piece &piece, std::string *why)
{
    const std::size_t n = piece.control.size();
    const int degree = piece.degree;
    if (degree < 1 || degree > Geom_BSplineCurve::MaxDegree() || n < static_cast<std::size_t>(degree) + 1 ||
        piece.knots.size() != n + static_cast<std::size_t>(degree) + 1 ||
        (!piece.weights.empty() && piece.weights.size() != n)) {
        *why = "a spline whose degree, knots and control points do not make one";
        return nullptr;
    }
    std::vector<double> distinct;
    std::vector<int> counts;
    for (double u : piece.knots) {
        if (!distinct.empty() && u < distinct.back()) {
            *why = "a spline whose knots go down";
            return nullptr;
        }
        if (!distinct.empty() && u == distinct.back()) {
            ++counts.back();
        } else {
            distinct.push_back(u);
            counts.push_back(1);
        }
    }
    TColgp_Array1OfPnt poles(1, static_cast<int>(n));
    TColStd_Array1OfReal weights(1, static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i) {
        poles.SetValue(static_cast<int>(i) + 1, pnt(piece.control[i]));
        weights.SetValue(static_cast<int>(i) + 1, piece.weights.empty() ? 1.0 : piece.weights[i]);
    }
    TColStd_Array1OfReal knots(1, static_cast<int>(distinct.size()));
    TColStd_Array1OfInteger multiplicities(1, static_cast<int>(distinct.size()));
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        knots.SetValue(static_cast<int>(i) + 1, distinct[i]);
        // Knots beyond the range (an unclamped spline's) count up to degree + 1 each end, as OCCT wants.
        multiplicities.SetValue(static_cast<int>(i) + 1, counts[i]);
    }
    try {
        Handle(Geom_BSplineCurve) curve = piece.weights.empty()
                                              ? new Geom_BSplineCurve(poles, knots, multiplicities, degree)
                                              : new Geom_BSplineCurve(poles, weights, knots, multiplicities, degree);
        const double first = piece.knots[static_cast<std::size_t>(degree)], last = piece.knots[n];
        if (counts.front() != degree + 1 || counts.back() != degree + 1) curve->Segment(first, last);
        return curve;
    } catch (const Standard_Failure &failure) {
        *why = "a spline OCCT refuses (" + failure_text(failure) + ")";
        return nullptr;
    }
}

// Whether the piece is shorter than OCCT's confusion distance, all of it.
bool negligible(const curve_piece &piece)
{
    const double confusion = Precision::Confusion();
    switch (piece.kind) {
    case piece_kind::line: return standin::distance(piece.start, piece.end) <= confusion;
    case piece_kind::arc:
    case piece_kind::ellipse:
        return std::max(norm(piece.axis_u), norm(piece.axis_v)) *
                   std::fabs(piece.end_parameter - piece.start_parameter) <= confusion;
    case piece_kind::spline: break;
    }
    return std::all_of(piece.control.begin(), piece.control.end(), [&](const point3 &p) {
        return standin::distance(p, piece.control.front()) <= confusion;
    });
}

// Rotates `w` about the unit `axis` by the angle of cosine `c` and sine `s`.
point3 rotated(const point3 &w, const point3 &axis, double c, double s)
{
    return add(add(times(w, c), times(cross(axis, w), s)), times(axis, dot(axis, w) * (1 - c)));
}

// The conic moved by the similarity that keeps `fixed` (one of its ends) and
// takes its other end, `from`, to `to`; its parameters stay as they are.
void move_conic(curve_piece *piece, const point3 &fixed, const point3 &from, const point3 &to)
{
    const point3 x = sub(from, fixed), y = sub(to, fixed);
    const double nx = norm(x), ny = norm(y);
    if (nx == 0) return;
    const double scale = ny / nx;
    double c = ny > 0 ? dot(x, y) / (nx * ny) : 1, s = 0;
    point3 axis = cross(x, y);
    const double na = norm(axis);
    if (ny > 0 && na > 0) {
        axis = times(axis, 1 / na);
        s = na / (nx * ny);
    } else {
        // No turn, or half a turn about any axis square to x.
        point3 other = std::fabs(x[0]) <= std::fabs(x[1]) && std::fabs(x[0]) <= std::fabs(x[2]) ? point3{1, 0, 0}
                       : std::fabs(x[1]) <= std::fabs(x[2])                                      ? point3{0, 1, 0}
                                                                                                : point3{0, 0, 1};
        axis = cross(x, other);
        axis = times(axis, 1 / norm(axis));
        c = c < 0 ? -1 : 1;
    }
    auto map_vector = [&](const point3 &w) { return times(rotated(w, axis, c, s), scale); };
    piece->center = add(fixed, map_vector(sub(piece->center, fixed)));
    piece->axis_u = map_vector(piece->axis_u);
    piece->axis_v = map_vector(piece->axis_v);
    piece->start = conic_point(*piece, piece->start_parameter);
    piece->end = conic_point(*piece, piece->end_parameter);
}

span conic_span(const curve_piece &piece)
{
    span s;
    s.piece = piece;
    s.start = conic_point(piece, piece.start_parameter);
    s.end = conic_point(piece, piece.end_parameter);
    return s;
}

// The conic cut at the middle of its parameter's range.
std::pair<span, span> halves(const span &whole)
{
    curve_piece first = whole.piece, second = whole.piece;
    const double middle = 0.5 * (whole.piece.start_parameter + whole.piece.end_parameter);
    first.end_parameter = middle;
    second.start_parameter = middle;
    return {conic_span(first), conic_span(second)};
}

// OCCT's circle or ellipse through the conic, and the range of its parameter
// that runs from the conic's start to its end. Its axes may be any two
// conjugate diameters: the principal ones are found from them.
bool conic_curve(const curve_piece &piece, Handle(Geom_Curve) *curve, double *first, double *last, std::string *why)
{
    const point3 &u = piece.axis_u, &v = piece.axis_v;
    // c + u cos t + v sin t = c + a cos(t - phi) + b sin(t - phi), a and b square.
    const double phi = 0.5 * std::atan2(2 * dot(u, v), dot(u, u) - dot(v, v));
    point3 major = add(times(u, std::cos(phi)), times(v, std::sin(phi)));
    point3 minor = sub(times(v, std::cos(phi)), times(u, std::sin(phi)));
    double shift = phi;
    if (norm(minor) > norm(major)) {
        point3 a = major;
        major = minor;
        minor = times(a, -1);
        shift += pi / 2;
    }
    const double big = norm(major), small = norm(minor);
    const point3 normal = cross(major, minor);
    if (!(small > 0) || !(norm(normal) > 0) || !std::isfinite(big)) {
        *why = "an arc whose axes make no circle or ellipse";
        return false;
    }
    double s0 = piece.start_parameter - shift, s1 = piece.end_parameter - shift;
    gp_Dir n(normal[0], normal[1], normal[2]);
    if (s1 < s0) {  // clockwise about the normal: counterclockwise about its opposite
        n.Reverse();
        s0 = -s0;
        s1 = -s1;
    }
    const double turns = std::floor(s0 / (2 * pi));
    s0 -= turns * 2 * pi;
    s1 -= turns * 2 * pi;
    gp_Ax2 axes(pnt(piece.center), n, gp_Dir(major[0], major[1], major[2]));
    if (std::fabs(big - small) <= 1e-12 * big) *curve = new Geom_Circle(gp_Circ(axes, big));
    else *curve = new Geom_Ellipse(gp_Elips(axes, big, small));
    *first = s0;
    *last = s1;
    return true;
}

// The wire of `pieces`; false with `why` set when it cannot be made.
bool make_wire(const std::vector<curve_piece> &pieces, double tolerance, TopoDS_Wire *wire, std::string *why)
{
    std::vector<span> spans;
    for (const curve_piece &piece : pieces) {
        if (!dxf::is_finite(piece)) {
            *why = "a piece with a number that is not finite";
            return false;
        }
        if (negligible(piece)) continue;
        if (piece.kind == piece_kind::line) {
            span s;
            s.piece = piece;
            s.start = piece.start;
            s.end = piece.end;
            spans.push_back(s);
        } else if (is_conic(piece)) {
            spans.push_back(conic_span(piece));
        } else {
            span s;
            s.spline = spline_of(piece, why);
            if (s.spline.IsNull()) return false;
            s.start = from_pnt(s.spline->StartPoint());
            s.end = from_pnt(s.spline->EndPoint());
            spans.push_back(s);
        }
    }
    if (spans.empty()) {
        *why = "no piece longer than " + std::to_string(Precision::Confusion());
        return false;
    }
    const bool lone_line = spans.size() == 1 && spans[0].spline.IsNull() && spans[0].piece.kind == piece_kind::line;
    const bool closed = dxf::chain_closes(pieces, tolerance) && !lone_line;
    const double gap_left = 0.5 * Precision::Confusion();  // for the vertex's tolerance to take

    // A conic that moves at both ends, or at its start and sweeps more than half a turn, is cut in two.
    std::vector<span> cut;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const span &s = spans[i];
        const bool moves_start = i > 0 && standin::distance(s.start, spans[i - 1].end) > gap_left;
        const bool moves_end = closed && i + 1 == spans.size() && standin::distance(s.end, spans[0].start) > gap_left;
        const double sweep = std::fabs(s.piece.end_parameter - s.piece.start_parameter);
        if (s.spline.IsNull() && is_conic(s.piece) && ((moves_start && moves_end) || (moves_start && sweep > pi) ||
                                                       (moves_end && sweep > pi))) {
            auto [a, b] = halves(s);
            cut.push_back(a);
            cut.push_back(b);
        } else {
            cut.push_back(s);
        }
    }
    spans = std::move(cut);

    // Each joint is where the span before it ends; a closed chain's last end is its first start.
    std::vector<point3> joints{spans.front().start};
    for (const span &s : spans) joints.push_back(s.end);
    if (closed) joints.back() = joints.front();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        span &s = spans[i];
        const point3 &to_start = joints[i], &to_end = joints[i + 1];
        const bool moves_start = standin::distance(s.start, to_start) > gap_left;
        const bool moves_end = standin::distance(s.end, to_end) > gap_left;
        if (!s.spline.IsNull()) {
            if (moves_start) s.spline->SetPole(1, pnt(to_start));
            if (moves_end) s.spline->SetPole(s.spline->NbPoles(), pnt(to_end));
        } else if (is_conic(s.piece)) {
            if (moves_start) move_conic(&s.piece, s.end, s.start, to_start);
            if (moves_end) move_conic(&s.piece, s.piece.start, s.piece.end, to_end);
        }
    }

    BRep_Builder builder;
    std::vector<TopoDS_Vertex> vertices(joints.size());
    for (std::size_t i = 0; i < joints.size(); ++i) {
        if (closed && i + 1 == joints.size()) vertices[i] = vertices[0];
        else builder.MakeVertex(vertices[i], pnt(joints[i]), Precision::Confusion());
    }
    builder.MakeWire(*wire);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const span &s = spans[i];
        Handle(Geom_Curve) curve;
        double first = 0, last = 0;
        if (!s.spline.IsNull()) {
            curve = s.spline;
            first = s.spline->FirstParameter();
            last = s.spline->LastParameter();
        } else if (is_conic(s.piece)) {
            if (!conic_curve(s.piece, &curve, &first, &last, why)) return false;
        } else {
            const point3 d = sub(joints[i + 1], joints[i]);
            const double length = norm(d);
            if (!(length > 0)) {  // a line that the joints before and after made nothing
                if (!(closed && i + 1 == spans.size())) vertices[i + 1] = vertices[i];
                continue;
            }
            curve = new Geom_Line(pnt(joints[i]), gp_Dir(d[0], d[1], d[2]));
            last = length;
        }
        TopoDS_Edge edge;
        builder.MakeEdge(edge, curve, Precision::Confusion());
        // The curve's ends may miss the joints by what is left to the tolerance.
        for (std::size_t k : {i, i + 1}) {
            const double off = curve->Value(k == i ? first : last).Distance(pnt(joints[k]));
            if (off > BRep_Tool::Tolerance(vertices[k])) builder.UpdateVertex(vertices[k], off);
        }
        builder.Add(edge, vertices[i].Oriented(TopAbs_FORWARD));
        builder.Add(edge, vertices[i + 1].Oriented(TopAbs_REVERSED));
        builder.Range(edge, first, last);
        builder.Add(*wire, edge);
    }
    wire->Closed(closed);
    return true;
}

// Hands what is put to it to a sink, a megabyte at a time.
class sink_buffer : public std::streambuf {
public:
    explicit sink_buffer(const std::function<void(const std::string &)> &sink) : sink_(sink) {}
    void flush_out()
    {
        if (!text_.empty()) sink_(text_);
        text_.clear();
    }

protected:
    int_type overflow(int_type c) override
    {
        if (c != traits_type::eof()) put(std::string(1, traits_type::to_char_type(c)));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        put(std::string(s, static_cast<std::size_t>(n)));
        return n;
    }

private:
    void put(const std::string &piece)
    {
        text_ += piece;
        if (text_.size() >= (std::size_t{1} << 20)) flush_out();
    }
    const std::function<void(const std::string &)> &sink_;
    std::string text_;
};

}  // namespace

step_model::step_model(std::unique_ptr<document> doc) : doc_(std::move(doc)) {}

step_model::~step_model()
{
    if (doc_ && !doc_->doc.IsNull() && doc_->doc->CanClose() == CDM_CCS_OK) doc_->doc->Close();
}

std::unique_ptr<step_model> step_model::read(const std::string &file, std::string *error)
{
    quiet_occt quiet;
    try {
        auto doc = std::make_unique<document>();
        doc->doc = new_document();
        STEPCAFControl_Reader reader;
        reader.SetColorMode(true);
        reader.SetNameMode(true);
        reader.SetLayerMode(true);
        reader.SetPropsMode(true);
        reader.SetGDTMode(true);
        reader.SetSHUOMode(true);
        reader.SetMatMode(true);
        reader.SetViewMode(true);
        if (reader.ReadFile(file.c_str()) != IFSelect_RetDone) {
            *error = file + ": OCCT cannot read it again as a STEP model, to write it back";
            return nullptr;
        }
        APIHeaderSection_MakeHeader header(reader.ChangeReader().StepModel());
        if (header.IsDone() && header.NbSchemaIdentifiers() > 0 && !header.SchemaIdentifiersValue(1).IsNull())
            doc->schema = schema_to_write(header.SchemaIdentifiersValue(1)->ToCString());
        if (!reader.Transfer(doc->doc)) {
            *error = file + ": OCCT cannot transfer its shapes again, to write them back";
            return nullptr;
        }
        return std::unique_ptr<step_model>(new step_model(std::move(doc)));
    } catch (const Standard_Failure &failure) {
        *error = file + ": OCCT failed reading it again, to write it back: " + failure_text(failure);
        return nullptr;
    }
}

bool write_step(const step_model *model, const std::vector<step_wire> &wires, double tolerance,
                const std::function<void(const std::string &)> &sink, std::vector<std::string> *left_out,
                std::string *error)
{
    quiet_occt quiet;
    try {
        Handle(TDocStd_Document) doc = model ? model->doc_->doc : new_document();
        Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
        // The wires go into the model's document for the writing only, and out
        // again after; a document of the wires alone is closed.
        std::vector<TDF_Label> added;
        struct restore {
            Handle(TDocStd_Document) doc;
            Handle(XCAFDoc_ShapeTool) tool;
            std::vector<TDF_Label> &labels;
            bool own;
            ~restore()
            {
                if (own) {
                    doc->Close();
                    return;
                }
                for (const TDF_Label &label : labels) tool->RemoveShape(label, false);
            }
        } cleanup{doc, shapes, added, model == nullptr};
        BRep_Builder builder;
        std::vector<std::pair<std::string, TopoDS_Compound>> groups;
        for (const step_wire &w : wires) {
            TopoDS_Wire wire;
            std::string why;
            if (!make_wire(w.pieces, tolerance, &wire, &why)) {
                left_out->push_back(w.name + ": " + why);
                continue;
            }
            if (w.group.empty()) {
                TDF_Label label = shapes->AddShape(wire, false);
                TDataStd_Name::Set(label, TCollection_ExtendedString(w.name.c_str(), true));
                added.push_back(label);
                continue;
            }
            auto group = std::find_if(groups.begin(), groups.end(), [&w](const auto &g) { return g.first == w.group; });
            if (group == groups.end()) {
                groups.emplace_back(w.group, TopoDS_Compound());
                builder.MakeCompound(groups.back().second);
                group = groups.end() - 1;
            }
            builder.Add(group->second, wire);
        }
        for (const auto &[name, compound] : groups) {
            TDF_Label label = shapes->AddShape(compound, false);
            TDataStd_Name::Set(label, TCollection_ExtendedString(name.c_str(), true));
            added.push_back(label);
        }
        TDF_LabelSequence free_shapes;
        shapes->GetFreeShapes(free_shapes);
        if (free_shapes.IsEmpty()) {
            *error = "nothing to write as STEP: no shape, and no curve or edge";
            return false;
        }
        // Before the writer is made: it makes its model's header from the setting.
        schema_for_writing schema(model ? model->doc_->schema : std::string());
        STEPCAFControl_Writer writer;
        writer.SetColorMode(true);
        writer.SetNameMode(true);
        writer.SetLayerMode(true);
        writer.SetPropsMode(true);
        writer.SetDimTolMode(true);
        writer.SetSHUOMode(true);
        writer.SetMaterialMode(true);
        if (!writer.Transfer(doc, STEPControl_AsIs)) {
            *error = "OCCT's STEP writer could not transfer the model";
            return false;
        }
        STEPControl_Writer &step = writer.ChangeWriter();
        Handle(StepData_StepModel) step_model_written = step.Model();
        Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(step.WS()->Protocol());
        if (step_model_written.IsNull() || protocol.IsNull()) {
            *error = "OCCT's STEP writer made no model";
            return false;
        }
        StepData_StepWriter text(step_model_written);
        text.SendModel(protocol);
        sink_buffer buffer(sink);
        std::ostream out(&buffer);
        if (!text.Print(out)) {
            *error = "OCCT's STEP writer could not write the model";
            return false;
        }
        out.flush();
        buffer.flush_out();
        return true;
    } catch (const Standard_Failure &failure) {
        *error = "OCCT failed writing STEP: " + failure_text(failure);
        return false;
    }
}

std::vector<step_wire> part_wires(const standin::part &part, const std::vector<standin::joined_curve> &joined,
                                  bool every_curve)
{
    auto pieces_of = [](const standin::part_object &object) {
        if (object.exact && (!object.pieces.empty() || object.lines_only)) return standin::exact_pieces(object).get();
        std::vector<curve_piece> lines;
        for (std::size_t k = 1; k < object.points.size(); ++k) {
            if (object.points[k] == object.points[k - 1]) continue;
            curve_piece line;
            line.start = object.points[k - 1];
            line.end = object.points[k];
            lines.push_back(line);
        }
        return lines;
    };
    std::vector<step_wire> wires;
    std::vector<tag_t> written;
    for (std::size_t i = 0; i < joined.size(); ++i) {
        const standin::part_object *curve = part.find(joined[i].tag);
        if (!curve) continue;
        wires.push_back(
            {"pass " + std::to_string(i + 1) + ": curve " + std::to_string(curve->tag), pieces_of(*curve), ""});
        written.push_back(curve->tag);
    }
    if (!every_curve) return wires;
    std::sort(written.begin(), written.end());
    for (const standin::part_object &object : part.objects()) {
        if (!standin::is_curve_or_edge(object.kind) || std::binary_search(written.begin(), written.end(), object.tag))
            continue;
        wires.push_back({std::string(standin::kind_name(object.kind)) + " " + std::to_string(object.tag),
                         pieces_of(object), "curves"});
    }
    return wires;
}

bool machine_name_resolves()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return false;
    freeaddrinfo(found);
    return true;
}

}  // namespace hostsim
