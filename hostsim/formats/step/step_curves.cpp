// An edge's 3D curve as the exact piece and the points of a part's curve:
// lines, circles, ellipses, B-splines and Béziers as they are, anything else
// converted to a B-spline. The curve is read in its own coordinates and each
// point placed by the edge's location, so that no curve is copied to place it.
#include "formats/step/step_shapes.h"

#include "formats/dxf/dxf_geometry.h"

#include <BRepLib.hxx>
#include <BRep_Tool.hxx>
#include <GeomConvert.hxx>
#include <GeomConvert_ApproxCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Hyperbola.hxx>
#include <Geom_Line.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_Parabola.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>
#include <cmath>

namespace hostsim::step {

namespace {

using standin::object_kind;
using standin::piece_kind;

constexpr double pi = 3.14159265358979323846;

// Places points and vectors of the curve's own coordinates where the edge is.
struct placement {
    gp_Trsf trsf;
    bool identity = true;

    point3 point(const gp_Pnt &p) const
    {
        gp_XYZ xyz = p.XYZ();
        if (!identity) trsf.Transforms(xyz);
        return {xyz.X(), xyz.Y(), xyz.Z()};
    }
    // A vector of the curve (an axis times its radius): turned and scaled, not moved.
    point3 vector(const gp_Dir &d, double length) const
    {
        gp_Vec v(d);
        v *= length;
        if (!identity) v.Transform(trsf);
        return {v.X(), v.Y(), v.Z()};
    }
};

// As a drawing's arc: a segment every 5 degrees, from 2 to 72.
int arc_segments(double sweep)
{
    double steps = std::ceil(std::fabs(sweep) * (180 / pi) / 5.0 - 1e-9);
    if (!(steps >= 2)) return 2;
    return steps > dxf::max_arc_segments ? dxf::max_arc_segments : static_cast<int>(steps);
}

// A circle or an ellipse arc, its radii along the position's x and y.
void conic(const gp_Ax2 &position, double radius_u, double radius_v, bool circle, double first, double last,
           const placement &at, edge_geometry *out)
{
    curve_piece piece;
    piece.kind = circle ? piece_kind::arc : piece_kind::ellipse;
    piece.center = at.point(position.Location());
    piece.axis_u = at.vector(position.XDirection(), radius_u);
    piece.axis_v = at.vector(position.YDirection(), radius_v);
    piece.start_parameter = first;
    piece.end_parameter = last;
    const int n = arc_segments(last - first);
    out->points.resize(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i < n; ++i) {
        double t = first + (last - first) * i / n, c = std::cos(t), s = std::sin(t);
        for (int k = 0; k < 3; ++k)
            out->points[static_cast<std::size_t>(i)][k] = piece.center[k] + c * piece.axis_u[k] + s * piece.axis_v[k];
    }
    out->kind = circle ? object_kind::arc : object_kind::conic;
    out->pieces.push_back(std::move(piece));
}

// A B-spline over its whole range, as a NURBS piece, and its points: 8 a knot span, at most 256.
void spline(const Geom_BSplineCurve &curve, const placement &at, edge_geometry *out)
{
    curve_piece piece;
    piece.kind = piece_kind::spline;
    piece.degree = curve.Degree();
    const TColStd_Array1OfReal &knots = curve.KnotSequence();
    piece.knots.assign(knots.begin(), knots.end());
    const TColgp_Array1OfPnt &poles = curve.Poles();
    piece.control.reserve(static_cast<std::size_t>(poles.Length()));
    for (const gp_Pnt &p : poles) piece.control.push_back(at.point(p));
    if (curve.IsRational()) {
        const TColStd_Array1OfReal *weights = curve.Weights();
        piece.weights.assign(weights->begin(), weights->end());
    }
    const std::size_t spans = static_cast<std::size_t>(std::max(1, curve.NbKnots() - 1));
    const std::size_t n = std::min<std::size_t>(dxf::max_spline_segments, spans * dxf::spline_segments_per_span);
    const double u0 = curve.FirstParameter(), u1 = curve.LastParameter();
    out->points.resize(n + 1);
    gp_Pnt p;
    for (std::size_t i = 1; i < n; ++i) {
        curve.D0(u0 + (u1 - u0) * static_cast<double>(i) / static_cast<double>(n), p);
        out->points[i] = at.point(p);
    }
    out->kind = object_kind::spline;
    out->pieces.push_back(std::move(piece));
}

// The part of a B-spline from `first` to `last`, as a curve of its own, not periodic.
Handle(Geom_BSplineCurve) segment(const Handle(Geom_BSplineCurve) &curve, double first, double last)
{
    const double eps = Precision::PConfusion();
    if (!curve->IsPeriodic() && std::fabs(first - curve->FirstParameter()) <= eps &&
        std::fabs(last - curve->LastParameter()) <= eps)
        return curve;
    Handle(Geom_BSplineCurve) part = Handle(Geom_BSplineCurve)::DownCast(curve->Copy());
    if (last - first > eps) part->Segment(first, last);
    if (part->IsPeriodic()) part->SetNotPeriodic();
    return part;
}

// Any other curve over [first, last] as a B-spline: exactly where Open CASCADE
// can (conics, Béziers), else approximated within `tolerance`.
Handle(Geom_BSplineCurve) converted(const Handle(Geom_Curve) &curve, double first, double last, double tolerance)
{
    Handle(Geom_TrimmedCurve) trimmed = new Geom_TrimmedCurve(curve, first, last);
    if (!curve->IsKind(STANDARD_TYPE(Geom_OffsetCurve))) {
        try {
            Handle(Geom_BSplineCurve) exact = GeomConvert::CurveToBSplineCurve(trimmed);
            if (!exact.IsNull()) return exact;
        } catch (const Standard_Failure &) {
            // not one it converts exactly: approximated below
        }
    }
    GeomConvert_ApproxCurve approx(trimmed, tolerance, GeomAbs_C1, 256, 9);
    return approx.HasResult() ? approx.Curve() : Handle(Geom_BSplineCurve)();
}

}  // namespace

bool geometry_of(const TopoDS_Edge &edge, double tolerance, edge_geometry *out, std::string *why)
{
    TopoDS_Edge forward = TopoDS::Edge(edge.Oriented(TopAbs_FORWARD));
    TopoDS_Vertex v1, v2;
    TopExp::Vertices(forward, v1, v2);
    if (v1.IsNull() || v2.IsNull()) {
        *why = "edge without a vertex at each end";
        return false;
    }
    // Within the edge's own tolerance where it is larger than the model's.
    tolerance = std::max(tolerance, BRep_Tool::Tolerance(forward));
    TopLoc_Location location;
    double first = 0, last = 0;
    Handle(Geom_Curve) curve = BRep_Tool::Curve(forward, location, first, last);
    if (curve.IsNull()) {
        // A curve on a surface only: its 3D curve made from it.
        BRepLib::BuildCurve3d(forward, tolerance);
        curve = BRep_Tool::Curve(forward, location, first, last);
        if (curve.IsNull()) {
            *why = "edge without a 3D curve";
            return false;
        }
    }
    placement at;
    at.identity = location.IsIdentity();
    if (!at.identity) at.trsf = location.Transformation();
    // A trimmed curve is its basis curve over the edge's range.
    while (curve->IsKind(STANDARD_TYPE(Geom_TrimmedCurve)))
        curve = Handle(Geom_TrimmedCurve)::DownCast(curve)->BasisCurve();

    out->points.clear();
    out->pieces.clear();
    if (curve->IsKind(STANDARD_TYPE(Geom_Line))) {
        out->kind = object_kind::line;
        out->points.resize(2);
    } else if (curve->IsKind(STANDARD_TYPE(Geom_Circle))) {
        Handle(Geom_Circle) circle = Handle(Geom_Circle)::DownCast(curve);
        conic(circle->Position(), circle->Radius(), circle->Radius(), true, first, last, at, out);
    } else if (curve->IsKind(STANDARD_TYPE(Geom_Ellipse))) {
        Handle(Geom_Ellipse) ellipse = Handle(Geom_Ellipse)::DownCast(curve);
        conic(ellipse->Position(), ellipse->MajorRadius(), ellipse->MinorRadius(), false, first, last, at, out);
    } else {
        Handle(Geom_BSplineCurve) bspline = Handle(Geom_BSplineCurve)::DownCast(curve);
        if (!bspline.IsNull()) bspline = segment(bspline, first, last);
        else bspline = converted(curve, first, last, tolerance);
        if (bspline.IsNull()) {
            *why = "edge whose curve could not be made a B-spline";
            return false;
        }
        spline(*bspline, at, out);
    }
    // The ends are the vertices, exactly.
    gp_Pnt p1 = BRep_Tool::Pnt(v1), p2 = BRep_Tool::Pnt(v2);
    out->points.front() = {p1.X(), p1.Y(), p1.Z()};
    out->points.back() = {p2.X(), p2.Y(), p2.Z()};
    if (!out->pieces.empty()) {
        out->pieces[0].start = out->points.front();
        out->pieces[0].end = out->points.back();
    }
    if (edge.Orientation() == TopAbs_REVERSED) {
        std::reverse(out->points.begin(), out->points.end());
        if (!out->pieces.empty()) out->pieces[0] = standin::reversed(out->pieces[0]);
    }
    return true;
}

}  // namespace hostsim::step
