/*
 * Builds circles, rounded rectangles and wedges from lines and cubic curves, with append_arc
 * supplying the round parts. The builders take a path by value, append to it and return it, so a
 * caller can hand in an emptied path and reuse its memory. Angles are in radians and, with y
 * pointing down, grow clockwise from the right.
 */
#include "ui/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ui {

using draw::PathElement;

// The path must already stand at the arc's start, as only curves are added. When `to` is below
// `from`, step and handle turn negative and the arc runs the other way.
void append_arc(draw::Path& path, double cx, double cy, double radius, double from, double to, int segments) {
    const double step = (to - from) / segments;
    // The usual handle length for a circular arc, about 0.5523 · radius for a quarter turn.
    const double handle = 4.0 / 3.0 * std::tan(step / 4) * radius;
    for (int i = 0; i < segments; ++i) {
        const double a0 = from + step * i;
        const double a1 = a0 + step;
        const double x0 = cx + radius * std::cos(a0), y0 = cy + radius * std::sin(a0);
        const double x1 = cx + radius * std::cos(a1), y1 = cy + radius * std::sin(a1);
        // Both handles lie on the circle's tangents, so neighbouring segments join without a
        // corner.
        path.push_back(PathElement::curve_to({x0 - handle * std::sin(a0), y0 + handle * std::cos(a0)},
                                             {x1 + handle * std::sin(a1), y1 - handle * std::cos(a1)},
                                             {x1, y1}));
    }
}

draw::Path circle_path(double cx, double cy, double radius, draw::Path path) {
    path.reserve(path.size() + 6);
    path.push_back(PathElement::move_to(cx + radius, cy));
    append_arc(path, cx, cy, radius, 0, 2 * std::numbers::pi, 4);
    path.push_back(PathElement::close());
    return path;
}

draw::Path round_rect_path(const draw::Rect& rect, double radius, draw::Path path) {
    // Limits the radius to half the shorter side, so opposite corners cannot overlap; an inverted
    // rectangle gets 0.
    const double r = std::max(0.0, std::min(radius, std::min(rect.x1 - rect.x0, rect.y1 - rect.y0) / 2));
    constexpr double pi = std::numbers::pi;
    path.reserve(path.size() + 10);
    path.push_back(PathElement::move_to(rect.x0 + r, rect.y0));
    path.push_back(PathElement::line_to(rect.x1 - r, rect.y0));
    append_arc(path, rect.x1 - r, rect.y0 + r, r, -pi / 2, 0, 1);
    path.push_back(PathElement::line_to(rect.x1, rect.y1 - r));
    append_arc(path, rect.x1 - r, rect.y1 - r, r, 0, pi / 2, 1);
    path.push_back(PathElement::line_to(rect.x0 + r, rect.y1));
    append_arc(path, rect.x0 + r, rect.y1 - r, r, pi / 2, pi, 1);
    path.push_back(PathElement::line_to(rect.x0, rect.y0 + r));
    append_arc(path, rect.x0 + r, rect.y0 + r, r, pi, 3 * pi / 2, 1);
    path.push_back(PathElement::close());
    return path;
}

draw::Path wedge_path(double cx, double cy, double radius, double turn, draw::Path path) {
    // Zero, negative and NaN turns add nothing to the path.
    if (!(turn > 0))
        return path;
    turn = std::min(turn, 1.0);
    constexpr double pi = std::numbers::pi;
    // One curve per started quarter: 0.25 gives 1, 0.3 gives 2. The small subtraction keeps
    // rounding noise just above a whole quarter from adding a curve, and the maximum keeps one for
    // a tiny turn.
    const int segments = std::max(1, int(std::ceil(turn * 4 - 1e-9)));
    path.push_back(PathElement::move_to(cx, cy));
    path.push_back(PathElement::line_to(cx, cy - radius));
    append_arc(path, cx, cy, radius, -pi / 2, -pi / 2 + 2 * pi * turn, segments);
    path.push_back(PathElement::close());
    return path;
}

} // namespace ui
