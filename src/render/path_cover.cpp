#include "render/path_cover.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace render {
namespace {

// Device pixels kept between a path's edges and a region before the path counts as covering the
// region evenly: the rasteriser's anti-aliasing and its fixed-point coordinates stay well inside.
constexpr double EDGE_MARGIN = 1;

// How the segments of a path cross the ray from a point to the right: the signed count, so that
// the point's winding number is the sum over the path's closed subpaths.
struct WindingCounter {
    draw::Point at;
    int winding = 0;
    bool failed = false;

    // A side of the ray's line; the upper side is closed so that a vertex on the line counts once.
    bool above(const draw::Point& p) const { return p.y <= at.y; }

    void chord(const draw::Point& a, const draw::Point& b) {
        if (above(a) == above(b))
            return;
        const double x = a.x + (at.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x > at.x)
            winding += above(a) ? -1 : 1;
    }

    // The cubic's control points; the curve lies inside their hull. Split until each piece lies
    // wholly on one side of the point or of the ray's line, where it crosses as its chord does.
    void cubic(const std::array<draw::Point, 4>& c, int depth = 0) {
        double x0 = c[0].x, x1 = c[0].x;
        bool all_above = true, all_below = true;
        for (const draw::Point& p : c) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            all_above = all_above && above(p);
            all_below = all_below && !above(p);
        }
        if (all_above || all_below || x1 < at.x)
            return;
        if (x0 > at.x) {
            chord(c[0], c[3]);
            return;
        }
        if (depth == 24) {
            failed = true;
            return;
        }
        const auto mid = [](const draw::Point& a, const draw::Point& b) {
            return draw::Point{(a.x + b.x) / 2, (a.y + b.y) / 2};
        };
        const draw::Point a = mid(c[0], c[1]), b = mid(c[1], c[2]), d = mid(c[2], c[3]);
        const draw::Point ab = mid(a, b), bd = mid(b, d), m = mid(ab, bd);
        cubic({c[0], a, ab, m}, depth + 1);
        cubic({m, bd, d, c[3]}, depth + 1);
    }
};

} // namespace

Cover cover_of(const draw::Path& path, const draw::Transform& full, bool even_odd, const Box& region) {
    const Box near{region.x0 - EDGE_MARGIN, region.y0 - EDGE_MARGIN, region.x1 + EDGE_MARGIN,
                   region.y1 + EDGE_MARGIN};
    WindingCounter counter{{(region.x0 + region.x1) / 2, (region.y0 + region.y1) / 2}};
    bool edges = false;
    const auto touches = [&](std::span<const draw::Point> points) {
        double x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        for (const draw::Point& p : points) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        return x0 <= near.x1 && x1 >= near.x0 && y0 <= near.y1 && y1 >= near.y0;
    };
    const auto line = [&](const draw::Point& a, const draw::Point& b) {
        const draw::Point points[2] = {a, b};
        if (touches(points))
            edges = true;
        else
            counter.chord(a, b);
    };
    draw::Point start{}, current{}; // logical, as the path has them
    draw::Point start_device{}, current_device{};
    bool has_point = false;
    const auto close = [&] {
        if (has_point)
            line(current_device, start_device);
        current = start;
        current_device = start_device;
    };
    const auto move = [&](const draw::Point& p) {
        close();
        start = current = p;
        start_device = current_device = full.apply(p);
        has_point = true;
    };
    for (const draw::PathElement& el : path) {
        const auto& p = el.points;
        for (int i = 0; i < draw::point_count(el.verb); ++i)
            if (!finite(p[std::size_t(i)].x) || !finite(p[std::size_t(i)].y))
                return Cover::Edges;
        switch (el.verb) {
        case draw::PathVerb::MoveTo:
            move(p[0]);
            break;
        case draw::PathVerb::LineTo: {
            if (!has_point) {
                move(p[0]);
                break;
            }
            const draw::Point to = full.apply(p[0]);
            line(current_device, to);
            current = p[0];
            current_device = to;
            break;
        }
        case draw::PathVerb::QuadTo:
        case draw::PathVerb::CurveTo: {
            if (!has_point)
                move(p[0]);
            std::array<draw::Point, 4> c{};
            c[0] = current_device;
            if (el.verb == draw::PathVerb::CurveTo) {
                c[1] = full.apply(p[0]);
                c[2] = full.apply(p[1]);
                c[3] = full.apply(p[2]);
            } else {
                // The cubic append_path makes of the quadratic lies in the hull of its points.
                const draw::Point q = full.apply(p[0]), to = full.apply(p[1]);
                c[1] = {c[0].x + 2.0 / 3.0 * (q.x - c[0].x), c[0].y + 2.0 / 3.0 * (q.y - c[0].y)};
                c[2] = {to.x + 2.0 / 3.0 * (q.x - to.x), to.y + 2.0 / 3.0 * (q.y - to.y)};
                c[3] = to;
            }
            if (touches(c))
                edges = true;
            else
                counter.cubic(c);
            current = el.verb == draw::PathVerb::CurveTo ? p[2] : p[1];
            current_device = c[3];
            break;
        }
        case draw::PathVerb::ClosePath:
            close();
            break;
        }
        if (edges)
            return Cover::Edges;
    }
    close();
    if (edges || counter.failed)
        return Cover::Edges;
    const bool inside = even_odd ? (counter.winding % 2) != 0 : counter.winding != 0;
    return inside ? Cover::Full : Cover::None;
}

} // namespace render
