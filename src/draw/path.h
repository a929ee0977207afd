#pragma once

#include "draw/geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace draw {

class SipHasher13;

// Eight bytes wide, so that a path element has no padding and is stored whole.
enum class PathVerb : std::uint64_t { MoveTo, LineTo, QuadTo, CurveTo, ClosePath };

// One element of a path. Only the first point_count(verb) points are used: the end point is always
// the last of them (MoveTo, LineTo: p; QuadTo: c, p; CurveTo: c1, c2, p). The builders below leave
// the unused points 0. The element has no padding, so that two paths can be compared by their
// bytes: equal bytes are equal verbs and points.
struct PathElement {
    PathVerb verb = PathVerb::MoveTo;
    std::array<Point, 3> points{};

    static constexpr PathElement move_to(double x, double y) { return {PathVerb::MoveTo, {{{x, y}}}}; }
    static constexpr PathElement line_to(double x, double y) { return {PathVerb::LineTo, {{{x, y}}}}; }
    static constexpr PathElement quad_to(Point c, Point p) { return {PathVerb::QuadTo, {{c, p}}}; }
    static constexpr PathElement curve_to(Point c1, Point c2, Point p) {
        return {PathVerb::CurveTo, {{c1, c2, p}}};
    }
    static constexpr PathElement close() { return {PathVerb::ClosePath, {}}; }
};
static_assert(sizeof(PathElement) == sizeof(PathVerb) + sizeof(std::array<Point, 3>),
              "a path element has no padding");

using Path = std::vector<PathElement>;

constexpr int point_count(PathVerb verb) {
    switch (verb) {
    case PathVerb::MoveTo:
    case PathVerb::LineTo:
        return 1;
    case PathVerb::QuadTo:
        return 2;
    case PathVerb::CurveTo:
        return 3;
    case PathVerb::ClosePath:
        return 0;
    }
    return 0;
}

// How far along each edge a smooth corner reaches, in corner radii.
inline constexpr double SQUIRCLE_EXTENT = 1.52866483;

// The path builders append their elements to `to` and return it, so that a caller may hand in a
// path whose memory it keeps from frame to frame (DisplayList::take_path), or build a path of
// several shapes. Without `to` they return just the shape.

// Any thread. A rectangle with smooth, continuous-curvature corners: exactly 18 elements, clockwise
// on screen from the middle of the top edge, each corner three cubic segments. The radius is
// limited so that two corners never overlap; a NaN radius takes that limit.
Path squircle_path(const Rect& rect, double radius, Path to = {});

// Any thread. The plain rectangle: MoveTo the top-left corner, three LineTos, ClosePath.
Path rect_path(const Rect& rect, Path to = {});

// Any thread. The exact box of the path's segments (curve extrema included, not the control
// points); (0, 0, 0, 0) for a path without a segment.
Rect path_bounds(const Path& path);

// Any thread. Feeds the path into a fingerprint: per element one kind byte, then the bit patterns
// of its points' x and y. Equal inputs exactly when kinds and coordinates are bitwise equal.
void hash_path_elements(SipHasher13& hasher, const Path& path);

// The most bytes hash_path_elements feeds for one element.
inline constexpr std::size_t PATH_ELEMENT_INPUT_MAX = 1 + 3 * sizeof(Point);

// Any thread. Writes the bytes hash_path_elements feeds for the elements at `out`, which must have
// room for elements.size() × PATH_ELEMENT_INPUT_MAX bytes, and returns how many it wrote.
std::size_t write_path_elements(std::uint8_t* out, std::span<const PathElement> elements);

} // namespace draw
