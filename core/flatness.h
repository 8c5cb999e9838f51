// Whether 3-D points lie in one plane within the precision of their coordinates: the
// sphere fit's counterpart of straightness.h.
#pragma once

#include <span>

#include "core/float_env.h"
#include "core/sphere_fit.h"

namespace sagitor {

// True when the best plane of the points (orthogonal least squares) passes within the box
// (hx, hy, hz) of every point: each point's distance from it is at most the box's reach
// along the plane's normal, |nx| hx + |ny| hy + |nz| hz. Points on one line lie in every
// plane through it and count as flat. False for fewer than three different points (no
// plane is defined; the fit says what is wrong).
bool FlatWithin(std::span<const FitPoint3> points, Real hx, Real hy, Real hz);

}  // namespace sagitor
