#pragma once

#include "draw/path.h"

namespace ui {

// Angles are in radians, growing clockwise on screen (y points down), 0 pointing right.

// Appends circular-arc cubics around (cx, cy) from angle `from` to `to`, one segment per `segments`,
// each the standard circular-arc cubic with handles 4/3 · tan(θ/4) · radius long. The path must
// already stand at the arc's first point.
void append_arc(draw::Path& path, double cx, double cy, double radius, double from, double to, int segments);

// The shapes below are appended to `to`, as draw's path builders do.

// A full circle: four quarter arcs clockwise from its rightmost point, closed.
draw::Path circle_path(double cx, double cy, double radius, draw::Path to = {});

// A rectangle with circular corners of radius min(radius, half the smaller side).
draw::Path round_rect_path(const draw::Rect& rect, double radius, draw::Path to = {});

// A pie slice: the centre, a straight edge to 12 o'clock, the arc turning clockwise by `turn` of a
// full turn (one cubic per quarter turn or part of one), and the closing edge. Nothing for turn ≤ 0.
draw::Path wedge_path(double cx, double cy, double radius, double turn, draw::Path to = {});

// The rectangle grown by `by` on every side.
inline draw::Rect grown(const draw::Rect& r, double by) {
    return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

} // namespace ui
