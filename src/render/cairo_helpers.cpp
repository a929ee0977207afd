/*
 * Turns the display list's transforms, colours, paths and stroke styles into cairo state. A cairo
 * context that is given an invalid matrix or dash goes into an error state and ignores later
 * drawing, so values are tested or replaced before they reach it. Nothing here paints: callers set
 * the path, source and stroke, then fill or stroke themselves.
 */
#include "render/cairo_helpers.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

cairo_line_join_t to_cairo(draw::LineJoin join) {
    switch (join) {
    case draw::LineJoin::Bevel:
        return CAIRO_LINE_JOIN_BEVEL;
    case draw::LineJoin::Miter:
        return CAIRO_LINE_JOIN_MITER;
    case draw::LineJoin::Round:
        break;
    }
    return CAIRO_LINE_JOIN_ROUND;
}

cairo_line_cap_t to_cairo(draw::LineCap cap) {
    switch (cap) {
    case draw::LineCap::Butt:
        return CAIRO_LINE_CAP_BUTT;
    case draw::LineCap::Square:
        return CAIRO_LINE_CAP_SQUARE;
    case draw::LineCap::Round:
        break;
    }
    return CAIRO_LINE_CAP_ROUND;
}

} // namespace

bool finite(double v) {
    return std::isfinite(v);
}

// The determinant is tested as well as the six numbers because it can overflow: a = d = 1e200 with
// b = c = 0 gives infinity.
bool usable(const draw::Transform& t) {
    const double det = t.a * t.d - t.b * t.c;
    return finite(t.a) && finite(t.b) && finite(t.c) && finite(t.d) && finite(t.e) && finite(t.f) &&
           det != 0 && finite(det);
}

cairo_matrix_t cairo_matrix_of(const draw::Transform& t) {
    return {t.a, t.b, t.c, t.d, t.e, t.f};
}

// NaN needs its own case, since std::clamp compares false both ways and would hand it back.
double clamp_unit(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

void set_colour(cairo_t* cr, const draw::Rgba& c, double alpha) {
    cairo_set_source_rgba(cr, clamp_unit(c.r), clamp_unit(c.g), clamp_unit(c.b), clamp_unit(alpha));
}

bool append_path(cairo_t* cr, const draw::Path& path) {
    for (const draw::PathElement& el : path) {
        const auto& p = el.points;
        // Only the points the verb uses are tested; the rest of the array may hold anything.
        for (int i = 0; i < draw::point_count(el.verb); ++i) {
            if (!finite(p[size_t(i)].x) || !finite(p[size_t(i)].y)) {
                // Also drops whatever the context's path held before this call.
                cairo_new_path(cr);
                return false;
            }
        }
        switch (el.verb) {
        case draw::PathVerb::MoveTo:
            cairo_move_to(cr, p[0].x, p[0].y);
            break;
        case draw::PathVerb::LineTo:
            cairo_line_to(cr, p[0].x, p[0].y);
            break;
        // With no current point the curve starts at its own control point rather than at cairo's
        // default (0, 0). Start 0, control 3 and end 6 give cubic controls at 2 and 4.
        case draw::PathVerb::QuadTo: {
            if (!cairo_has_current_point(cr))
                cairo_move_to(cr, p[0].x, p[0].y);
            double x0, y0;
            cairo_get_current_point(cr, &x0, &y0);
            // The cubic with the same curve: controls two thirds of the way to the quadratic's.
            cairo_curve_to(cr, x0 + 2.0 / 3.0 * (p[0].x - x0), y0 + 2.0 / 3.0 * (p[0].y - y0),
                           p[1].x + 2.0 / 3.0 * (p[0].x - p[1].x), p[1].y + 2.0 / 3.0 * (p[0].y - p[1].y),
                           p[1].x, p[1].y);
            break;
        }
        case draw::PathVerb::CurveTo:
            cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
            break;
        case draw::PathVerb::ClosePath:
            cairo_close_path(cr);
            break;
        }
    }
    return true;
}

void set_stroke(cairo_t* cr, const draw::StrokeStyle& style) {
    cairo_set_line_width(cr, style.width);
    cairo_set_line_join(cr, to_cairo(style.join));
    cairo_set_miter_limit(cr, finite(style.miter_limit) ? style.miter_limit : 4.0);
    cairo_set_line_cap(cr, to_cairo(style.start_cap));
    const int count = std::min<int>(style.dash_count, int(style.dashes.size()));
    bool valid = count > 0 && finite(style.dash_offset);
    bool any_length = false;
    for (int i = 0; i < count; ++i) {
        const double d = style.dashes[size_t(i)];
        valid = valid && finite(d) && d >= 0;
        any_length = any_length || d > 0;
    }
    // The context keeps its dash between strokes, so a solid line must clear it explicitly.
    if (valid && any_length)
        cairo_set_dash(cr, style.dashes.data(), count, style.dash_offset);
    else
        cairo_set_dash(cr, nullptr, 0, 0);
}

} // namespace render
