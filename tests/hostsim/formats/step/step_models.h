// step_models.h -- solid models made with Open CASCADE and written as STEP,
// for the reader's tests and its benchmark.
#ifndef HOSTSIM_TEST_STEP_MODELS_H
#define HOSTSIM_TEST_STEP_MODELS_H

#include <TopoDS_Shape.hxx>

#include <string>

namespace step_models {

TopoDS_Shape box_with_filleted_edge();
TopoDS_Shape plate_with_slot_and_hole();
TopoDS_Shape revolved_part();          // a seam on each turned face
TopoDS_Shape bspline_face();           // one face of a B-spline surface
TopoDS_Shape part_with_tiny_edge();    // a prism whose outline has an edge of 5e-7
TopoDS_Shape sphere_and_cone();        // degenerate edges at the poles and the apex
TopoDS_Shape box_and_wireframe();      // a solid, a free wire of a line and an arc, a free point
// `count` solids side by side, of every kind above in turn: for a large model.
TopoDS_Shape many_solids(int count);

// Writes `shape` as STEP to `path`; false when Open CASCADE will not.
bool write_step(const TopoDS_Shape &shape, const std::string &path, const char *unit = "MM");
// Writes an assembly of two copies of `part`, each placed by a translation
// and a turn, through XCAF; false when Open CASCADE will not.
bool write_assembly(const TopoDS_Shape &part, const std::string &path);

}  // namespace step_models

#endif  // HOSTSIM_TEST_STEP_MODELS_H
