// vectors.h -- the few vector operations the formats' geometry needs, on the part's points.
#ifndef HOSTSIM_FORMATS_VECTORS_H
#define HOSTSIM_FORMATS_VECTORS_H

#include "part.h"

#include <cmath>

namespace hostsim::vectors {

using standin::point3;

inline point3 add(const point3 &a, const point3 &b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline point3 sub(const point3 &a, const point3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline point3 times(const point3 &a, double f) { return {a[0] * f, a[1] * f, a[2] * f}; }
inline double dot(const point3 &a, const point3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline point3 cross(const point3 &a, const point3 &b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const point3 &a) { return std::sqrt(dot(a, a)); }

}  // namespace hostsim::vectors

#endif  // HOSTSIM_FORMATS_VECTORS_H
