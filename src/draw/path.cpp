#include "draw/path.h"

#include "draw/siphash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace draw {
namespace {

// Coefficients of the continuous-curvature corner, in corner radii.
constexpr double K1 = 1.08849323;
constexpr double K2 = 0.86840689;
constexpr double K3 = 0.66993427;
constexpr double K4 = 0.37282392;
constexpr double K5 = 0.16220748;
constexpr double K6 = 0.065496;
constexpr double K7 = 0.02208835;

// Minimum and maximum that ignore a NaN operand, as std::fmin and std::fmax do, but inline.
inline double min_of(double a, double b) {
    return (b < a || a != a) ? b : a;
}
inline double max_of(double a, double b) {
    return (b > a || a != a) ? b : a;
}

// A running box whose minima and maxima ignore NaN operands.
struct BoxAccumulator {
    bool empty = true;
    Rect box;

    void add(Point p) {
        if (empty) {
            box = {p.x, p.y, p.x, p.y};
            empty = false;
            return;
        }
        box.x0 = min_of(box.x0, p.x);
        box.y0 = min_of(box.y0, p.y);
        box.x1 = max_of(box.x1, p.x);
        box.y1 = max_of(box.y1, p.y);
    }
};

double quad_at(double p0, double c, double p1, double t) {
    const double u = 1 - t;
    return u * u * p0 + 2 * u * t * c + t * t * p1;
}

double cubic_at(double p0, double c1, double c2, double p1, double t) {
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * p1;
}

// The parameters in (0, 1) where one coordinate of a cubic segment has a zero derivative.
int cubic_extrema(double p0, double c1, double c2, double p1, double (&out)[2]) {
    const double a = c1 - p0;
    const double b = c2 - c1;
    const double c = p1 - c2;
    const double qa = a - 2 * b + c;
    const double qb = 2 * (b - a);
    const double qc = a;
    double roots[2];
    int count = 0;
    if (qa == 0) {
        if (qb != 0)
            roots[count++] = -qc / qb;
    } else {
        const double disc = qb * qb - 4 * qa * qc;
        if (disc >= 0) {
            const double q = -0.5 * (qb + std::copysign(std::sqrt(disc), qb));
            roots[count++] = q / qa;
            if (q != 0)
                roots[count++] = qc / q;
        }
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        if (roots[i] > 0 && roots[i] < 1)
            out[kept++] = roots[i];
    }
    return kept;
}

// The segment's start is already in the box.
void add_quad(BoxAccumulator& acc, Point p0, Point c, Point p1) {
    acc.add(p1);
    const double dx = p0.x - 2 * c.x + p1.x;
    const double dy = p0.y - 2 * c.y + p1.y;
    if (dx != 0) {
        const double t = (p0.x - c.x) / dx;
        if (t > 0 && t < 1)
            acc.add({quad_at(p0.x, c.x, p1.x, t), quad_at(p0.y, c.y, p1.y, t)});
    }
    if (dy != 0) {
        const double t = (p0.y - c.y) / dy;
        if (t > 0 && t < 1)
            acc.add({quad_at(p0.x, c.x, p1.x, t), quad_at(p0.y, c.y, p1.y, t)});
    }
}

// The segment's start is already in the box.
void add_cubic(BoxAccumulator& acc, Point p0, Point c1, Point c2, Point p1) {
    acc.add(p1);
    double ts[2];
    for (int axis = 0; axis < 2; ++axis) {
        const int n =
            axis == 0 ? cubic_extrema(p0.x, c1.x, c2.x, p1.x, ts) : cubic_extrema(p0.y, c1.y, c2.y, p1.y, ts);
        for (int i = 0; i < n; ++i)
            acc.add({cubic_at(p0.x, c1.x, c2.x, p1.x, ts[i]), cubic_at(p0.y, c1.y, c2.y, p1.y, ts[i])});
    }
}

bool same_point(Point a, Point b) {
    return a.x == b.x && a.y == b.y;
}

} // namespace

Path squircle_path(const Rect& rect, double radius, Path to) {
    const double x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
    const double w = x1 - x0;
    const double h = y1 - y0;
    // std::fmin ignores a NaN operand, so a NaN radius falls back to the limit from the sides.
    const double r = std::fmin(radius, std::fmin((w / 2) / SQUIRCLE_EXTENT, (h / 2) / SQUIRCLE_EXTENT));
    const double o = SQUIRCLE_EXTENT * r;
    to.reserve(to.size() + 18);
    const auto m = [&](double x, double y) { to.push_back(PathElement::move_to(x, y)); };
    const auto l = [&](double x, double y) { to.push_back(PathElement::line_to(x, y)); };
    const auto c = [&](Point c1, Point c2, Point p) { to.push_back(PathElement::curve_to(c1, c2, p)); };
    m((x0 + x1) / 2, y0);
    l(x1 - o, y0);
    c({x1 - K1 * r, y0}, {x1 - K2 * r, y0 + K7 * r}, {x1 - K3 * r, y0 + K6 * r});
    c({x1 - K4 * r, y0 + K5 * r}, {x1 - K5 * r, y0 + K4 * r}, {x1 - K6 * r, y0 + K3 * r});
    c({x1 - K7 * r, y0 + K2 * r}, {x1, y0 + K1 * r}, {x1, y0 + o});
    l(x1, y1 - o);
    c({x1, y1 - K1 * r}, {x1 - K7 * r, y1 - K2 * r}, {x1 - K6 * r, y1 - K3 * r});
    c({x1 - K5 * r, y1 - K4 * r}, {x1 - K4 * r, y1 - K5 * r}, {x1 - K3 * r, y1 - K6 * r});
    c({x1 - K2 * r, y1 - K7 * r}, {x1 - K1 * r, y1}, {x1 - o, y1});
    l(x0 + o, y1);
    c({x0 + K1 * r, y1}, {x0 + K2 * r, y1 - K7 * r}, {x0 + K3 * r, y1 - K6 * r});
    c({x0 + K4 * r, y1 - K5 * r}, {x0 + K5 * r, y1 - K4 * r}, {x0 + K6 * r, y1 - K3 * r});
    c({x0 + K7 * r, y1 - K2 * r}, {x0, y1 - K1 * r}, {x0, y1 - o});
    l(x0, y0 + o);
    c({x0, y0 + K1 * r}, {x0 + K7 * r, y0 + K2 * r}, {x0 + K6 * r, y0 + K3 * r});
    c({x0 + K5 * r, y0 + K4 * r}, {x0 + K4 * r, y0 + K5 * r}, {x0 + K3 * r, y0 + K6 * r});
    c({x0 + K2 * r, y0 + K7 * r}, {x0 + K1 * r, y0}, {x0 + o, y0});
    to.push_back(PathElement::close());
    return to;
}

Path rect_path(const Rect& rect, Path to) {
    to.reserve(to.size() + 5);
    to.push_back(PathElement::move_to(rect.x0, rect.y0));
    to.push_back(PathElement::line_to(rect.x1, rect.y0));
    to.push_back(PathElement::line_to(rect.x1, rect.y1));
    to.push_back(PathElement::line_to(rect.x0, rect.y1));
    to.push_back(PathElement::close());
    return to;
}

Rect path_bounds(const Path& path) {
    BoxAccumulator acc;
    // Without a current point a segment starts where the rasteriser starts it: a line acts as a
    // move, a curve begins at its first control point.
    bool has_current = false;
    bool current_in_box = false; // the current point already counts (it ended a segment)
    Point current, start;
    const auto begin_segment = [&] {
        if (!current_in_box)
            acc.add(current);
        current_in_box = true;
    };
    for (const PathElement& el : path) {
        const auto& p = el.points;
        switch (el.verb) {
        case PathVerb::MoveTo:
            current = start = p[0];
            has_current = true;
            current_in_box = false;
            break;
        case PathVerb::LineTo:
            if (has_current) {
                begin_segment();
                acc.add(p[0]);
            } else {
                start = p[0];
                has_current = true;
            }
            current = p[0];
            break;
        case PathVerb::QuadTo:
            if (!has_current) {
                current = start = p[0];
                has_current = true;
            }
            begin_segment();
            add_quad(acc, current, p[0], p[1]);
            current = p[1];
            break;
        case PathVerb::CurveTo:
            if (!has_current) {
                current = start = p[0];
                has_current = true;
            }
            begin_segment();
            add_cubic(acc, current, p[0], p[1], p[2]);
            current = p[2];
            break;
        case PathVerb::ClosePath:
            if (has_current && !same_point(current, start)) {
                begin_segment();
                acc.add(start);
            }
            if (has_current) {
                // The start is in the box whenever a segment has left it.
                current = start;
            }
            break;
        }
    }
    return acc.empty ? Rect{} : acc.box;
}

std::size_t write_path_elements(std::uint8_t* out, std::span<const PathElement> elements) {
    static_assert(sizeof(PathElement::points) == PATH_ELEMENT_INPUT_MAX - 1, "points are stored bare");
    // Every element copies all three of its points, a fixed size done with a few vector moves;
    // only the used ones count, and the next element's bytes overwrite the rest.
    std::size_t used = 0;
    for (const PathElement& el : elements) {
        out[used] = std::uint8_t(el.verb);
        std::memcpy(out + used + 1, el.points.data(), sizeof(PathElement::points));
        used += 1 + std::size_t(point_count(el.verb)) * sizeof(Point);
    }
    return used;
}

void hash_path_elements(SipHasher13& hasher, const Path& path) {
    // Gathered in a local buffer and handed over in blocks: a buffer the hasher owns would make
    // the compiler reload its fill level after every byte stored.
    constexpr std::size_t BLOCK_ELEMENTS = 16;
    std::uint8_t buffer[BLOCK_ELEMENTS * PATH_ELEMENT_INPUT_MAX];
    for (std::size_t at = 0; at < path.size(); at += BLOCK_ELEMENTS) {
        const std::size_t n = std::min(BLOCK_ELEMENTS, path.size() - at);
        hasher.write({buffer, write_path_elements(buffer, std::span(path).subspan(at, n))});
    }
}

} // namespace draw
