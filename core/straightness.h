// Whether points written to a number of digits could lie on one straight line: then no
// circle can be told from them, however large its radius comes out.
//
// Each coordinate is known to half a unit of the last digit it was written with. The
// test takes the straight line that fits the points best (orthogonal least squares:
// through their centroid, along the principal axis of their scatter) and asks whether it
// passes through every point's box of uncertainty, x +- hx by y +- hy: whether each
// point's distance from the line is at most |nx| hx + |ny| hy, n the line's unit normal.
// Where it does, the digits cannot tell the points from a straight line.
#pragma once

#include <span>

#include "core/circle_fit.h"
#include "core/float_env.h"

namespace sagitor {

// True when the best straight line passes within (hx, hy) of every point. False for
// fewer than two different points (no line is defined; the fits say what is wrong).
bool StraightWithin(std::span<const FitPoint> points, Real hx, Real hy);

}  // namespace sagitor
