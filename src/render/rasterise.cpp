#include "render/rasterise.h"

#include "render/font_faces.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>

static_assert(std::endian::native == std::endian::little, "the pixel swaps assume a little-endian machine");

namespace render {
namespace {

using draw::Transform;

bool finite(double v) {
    return std::isfinite(v);
}

// A transform the rasteriser can use: finite and invertible. Anything else paints nothing.
bool usable(const Transform& t) {
    const double det = t.a * t.d - t.b * t.c;
    return finite(t.a) && finite(t.b) && finite(t.c) && finite(t.d) && finite(t.e) && finite(t.f) &&
           det != 0 && finite(det);
}

cairo_matrix_t to_cairo(const Transform& t) {
    return {t.a, t.b, t.c, t.d, t.e, t.f};
}

double clamp_unit(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
}

void set_colour(cairo_t* cr, const draw::Rgba& c, double alpha) {
    cairo_set_source_rgba(cr, clamp_unit(c.r), clamp_unit(c.g), clamp_unit(c.b), clamp_unit(alpha));
}

// Appends the path to the context's current path. False, with the path cleared, when a coordinate
// is not finite.
bool append_path(cairo_t* cr, const draw::Path& path) {
    for (const draw::PathElement& el : path) {
        const auto& p = el.points;
        for (int i = 0; i < draw::point_count(el.verb); ++i) {
            if (!finite(p[size_t(i)].x) || !finite(p[size_t(i)].y)) {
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

// Sets the stroke. The rasteriser has one cap for both ends of a line; the start cap is used (the
// program always asks for the same cap at both ends). A dash pattern the rasteriser would refuse
// (negative, not finite, or all zero) strokes solid.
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
    if (valid && any_length)
        cairo_set_dash(cr, style.dashes.data(), count, style.dash_offset);
    else
        cairo_set_dash(cr, nullptr, 0, 0);
}

cairo_extend_t to_cairo(draw::EdgeMode mode) {
    switch (mode) {
    case draw::EdgeMode::Repeat:
        return CAIRO_EXTEND_REPEAT;
    case draw::EdgeMode::Reflect:
        return CAIRO_EXTEND_REFLECT;
    case draw::EdgeMode::Pad:
        break;
    }
    return CAIRO_EXTEND_PAD;
}

cairo_filter_t to_cairo(draw::FilterQuality quality) {
    switch (quality) {
    case draw::FilterQuality::Low:
        return CAIRO_FILTER_FAST;
    case draw::FilterQuality::High:
        return CAIRO_FILTER_BEST;
    case draw::FilterQuality::Medium:
        break;
    }
    return CAIRO_FILTER_GOOD;
}

// A cairo image surface holding a copy of the image in the rasteriser's byte order.
cairo_surface_t* make_image_surface(const draw::ImageData& image) {
    const int w = image.width, h = image.height;
    if (w == 0 || h == 0 || image.rgba.size() < std::size_t(w) * std::size_t(h) * 4)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    std::uint8_t* dst = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* src = image.rgba.data() + std::size_t(row) * std::size_t(w) * 4;
        std::uint8_t* out = dst + std::ptrdiff_t(row) * stride;
        for (int i = 0; i < w; ++i) {
            out[4 * i + 0] = src[4 * i + 2];
            out[4 * i + 1] = src[4 * i + 1];
            out[4 * i + 2] = src[4 * i + 0];
            out[4 * i + 3] = src[4 * i + 3];
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Replays commands into one context. Owns nothing shared between threads except references to
// font faces, which serialise their own use.
class Replayer {
  public:
    Replayer(cairo_t* cr, const Transform& base) : m_cr(cr), m_base(base) {
        m_font_options = cairo_font_options_create();
        cairo_font_options_set_hint_style(m_font_options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(m_font_options, CAIRO_HINT_METRICS_OFF);
    }

    ~Replayer() {
        while (!m_layers.empty())
            pop_layer();
        for (const FaceSlot& slot : m_faces)
            if (slot.face)
                cairo_font_face_destroy(slot.face);
        cairo_font_options_destroy(m_font_options);
    }

    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    void operator()(const draw::FillPath& c) {
        if (!set_matrix(c.transform) || !append_path(m_cr, c.path))
            return;
        cairo_set_fill_rule(m_cr, c.rule == draw::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                    : CAIRO_FILL_RULE_WINDING);
        set_colour(m_cr, c.colour, c.colour.a);
        cairo_fill(m_cr);
    }

    void operator()(const draw::StrokePath& c) {
        if (!(c.style.width > 0) || !finite(c.style.width) || !set_matrix(c.transform) ||
            !append_path(m_cr, c.path))
            return;
        set_stroke(m_cr, c.style);
        set_colour(m_cr, c.colour, c.colour.a);
        cairo_stroke(m_cr);
    }

    void operator()(const draw::PushLayer& c) {
        cairo_save(m_cr);
        if (!set_matrix(c.transform) || !append_path(m_cr, c.clip)) {
            // A layer whose clip cannot be built shows nothing of its content.
            cairo_identity_matrix(m_cr);
            cairo_rectangle(m_cr, 0, 0, 0, 0);
        }
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(m_cr);
        const bool group = c.alpha < 1;
        if (group)
            cairo_push_group(m_cr);
        m_layers.push_back({group, c.alpha});
    }

    void operator()(const draw::PopLayer&) {
        // A list with more pops than pushes breaks the list's contract; the extra pops are ignored
        // so that the rest of the picture still renders.
        assert(!m_layers.empty());
        if (!m_layers.empty())
            pop_layer();
    }

    void operator()(const draw::GlyphRun& c) {
        if (c.glyphs.empty() || !(c.font_size > 0) || !std::isfinite(c.font_size) || !set_matrix(c.transform))
            return;
        cairo_font_face_t* face = face_for(c.font);
        if (!face)
            return;
        const bool stroked = c.stroke_width > 0 && finite(c.stroke_width);
        // Fill and outline overlap; drawing them opaque into a group that gets the colour's alpha
        // keeps the overlap from showing as a darker seam.
        const bool group = stroked && c.colour.a < 1;
        if (group) {
            float x0 = c.glyphs.front().x, x1 = x0, y0 = c.glyphs.front().y, y1 = y0;
            for (const draw::Glyph& g : c.glyphs) {
                x0 = std::fmin(x0, g.x);
                x1 = std::fmax(x1, g.x);
                y0 = std::fmin(y0, g.y);
                y1 = std::fmax(y1, g.y);
            }
            const double size = c.font_size;
            cairo_save(m_cr);
            cairo_rectangle(m_cr, x0 - size, y0 - 1.5 * size, (x1 - x0) + 2.5 * size, (y1 - y0) + 2.5 * size);
            cairo_clip(m_cr);
            cairo_push_group(m_cr);
        }
        cairo_set_font_face(m_cr, face);
        cairo_set_font_size(m_cr, c.font_size);
        cairo_set_font_options(m_cr, m_font_options);
        m_glyphs.clear();
        for (const draw::Glyph& g : c.glyphs) {
            if (std::isfinite(g.x) && std::isfinite(g.y))
                m_glyphs.push_back({g.id, g.x, g.y});
        }
        // Both fill and outline come from the same glyph outlines, so they line up exactly.
        cairo_glyph_path(m_cr, m_glyphs.data(), int(m_glyphs.size()));
        set_colour(m_cr, c.colour, group ? 1.0 : c.colour.a);
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
        if (stroked) {
            cairo_fill_preserve(m_cr);
            set_stroke(m_cr, draw::StrokeStyle{.width = c.stroke_width});
            cairo_stroke(m_cr);
        } else {
            cairo_fill(m_cr);
        }
        if (group) {
            cairo_pop_group_to_source(m_cr);
            cairo_paint_with_alpha(m_cr, clamp_unit(c.colour.a));
            cairo_restore(m_cr);
        }
    }

    void operator()(const draw::Image& c) {
        if (!c.image || !set_matrix(c.transform))
            return;
        const draw::Rect& r = c.source;
        if (!finite(r.x0) || !finite(r.y0) || !finite(r.x1) || !finite(r.y1))
            return;
        cairo_surface_t* surface = make_image_surface(*c.image);
        if (!surface)
            return;
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        // One edge mode serves both directions here; the program uses the same one for both.
        cairo_pattern_set_extend(pattern, to_cairo(c.sampling.x_edge));
        cairo_pattern_set_filter(pattern, to_cairo(c.sampling.quality));
        cairo_set_source(m_cr, pattern);
        cairo_rectangle(m_cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
        const double opacity = clamp_unit(c.sampling.opacity);
        if (opacity >= 1) {
            cairo_fill(m_cr);
        } else {
            cairo_save(m_cr);
            cairo_clip(m_cr);
            cairo_paint_with_alpha(m_cr, opacity);
            cairo_restore(m_cr);
        }
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(surface);
    }

  private:
    struct Layer {
        bool group;
        float alpha;
    };
    struct FaceSlot {
        std::uint64_t font_id;
        std::uint32_t face_index;
        cairo_font_face_t* face;
    };

    bool set_matrix(const Transform& t) {
        const Transform full = m_base * t;
        if (!usable(full))
            return false;
        const cairo_matrix_t m = to_cairo(full);
        cairo_set_matrix(m_cr, &m);
        return true;
    }

    void pop_layer() {
        const Layer layer = m_layers.back();
        m_layers.pop_back();
        if (layer.group) {
            cairo_pop_group_to_source(m_cr);
            cairo_paint_with_alpha(m_cr, clamp_unit(layer.alpha));
        }
        cairo_restore(m_cr);
    }

    cairo_font_face_t* face_for(const draw::FontRef& font) {
        if (!font.data)
            return nullptr;
        for (const FaceSlot& slot : m_faces)
            if (slot.font_id == font.data->id && slot.face_index == font.face_index)
                return slot.face;
        m_faces.push_back({font.data->id, font.face_index, acquire_font_face(font)});
        return m_faces.back().face;
    }

    cairo_t* m_cr;
    Transform m_base;
    cairo_font_options_t* m_font_options;
    std::vector<Layer> m_layers;
    std::vector<FaceSlot> m_faces;
    std::vector<cairo_glyph_t> m_glyphs;
};

bool visible(const draw::Rect& b, double left, double top, double right, double bottom) {
    // Comparisons with NaN fail, so NaN bounds are never visible.
    return b.x0 <= right && b.x1 >= left && b.y0 <= bottom && b.y1 >= top;
}

} // namespace

std::vector<bool> commands_to_replay(const draw::DisplayList& list, std::uint32_t x, std::uint32_t y,
                                     std::uint16_t width, std::uint16_t height, double scale,
                                     std::span<const draw::Rect> cached_bounds) {
    const auto& commands = list.commands;
    assert(cached_bounds.empty() || cached_bounds.size() == commands.size());
    const bool use_cache = cached_bounds.size() == commands.size();
    const double left = x / scale, top = y / scale;
    const double right = (double(x) + width) / scale, bottom = (double(y) + height) / scale;
    std::vector<bool> replay(commands.size(), false);
    std::size_t skip_depth = 0;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const draw::DrawCmd& cmd = commands[i];
        const bool is_push = std::holds_alternative<draw::PushLayer>(cmd);
        const bool is_pop = std::holds_alternative<draw::PopLayer>(cmd);
        if (skip_depth > 0) {
            skip_depth += is_push ? 1 : 0;
            skip_depth -= is_pop ? 1 : 0;
            continue;
        }
        if (!is_pop) {
            const draw::Rect bounds = use_cache ? cached_bounds[i] : draw::draw_cmd_bounds(cmd);
            if (!visible(bounds, left, top, right, bottom)) {
                // A culled layer takes its content and its matching pop with it.
                skip_depth = is_push ? 1 : 0;
                continue;
            }
        }
        replay[i] = true;
    }
    return replay;
}

void render_display_list_argb32(const draw::DisplayList& list, std::uint32_t x, std::uint32_t y,
                                std::uint16_t width, std::uint16_t height, double scale,
                                std::span<const draw::Rect> cached_bounds, std::uint8_t* pixels, int stride) {
    if (width == 0 || height == 0)
        return;
    const std::vector<bool> replay_flags =
        commands_to_replay(list, x, y, width, height, scale, cached_bounds);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cr = cairo_create(surface);
    {
        Replayer replay(cr, {scale, 0, 0, scale, -double(x), -double(y)});
        for (std::size_t i = 0; i < list.commands.size(); ++i) {
            if (replay_flags[i])
                std::visit(replay, list.commands[i]);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

PixelBuffer render_display_list(const draw::DisplayList& commands, std::uint32_t x, std::uint32_t y,
                                std::uint16_t width, std::uint16_t height, double scale,
                                std::span<const draw::Rect> cached_bounds) {
    PixelBuffer out;
    out.width = width;
    out.height = height;
    out.rgba.assign(std::size_t(width) * height * 4, 0);
    render_display_list_argb32(commands, x, y, width, height, scale, cached_bounds, out.rgba.data(),
                               int(width) * 4);
    swap_red_blue(out.rgba);
    return out;
}

void swap_red_blue(std::span<std::uint8_t> pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
}

} // namespace render
