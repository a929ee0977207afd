#include "render/rasterise.h"

#include "render/cairo_helpers.h"
#include "render/font_faces.h"
#include "render/glyph_runs.h"
#include "render/path_cover.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the pixel swaps assume a little-endian machine");

namespace render {
namespace {

using draw::Transform;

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
    // `region` is the surface's place on the canvas, device pixels.
    Replayer(cairo_t* cr, const Transform& base, const Box& region)
        : m_cr(cr), m_base(base), m_region(region) {}

    ~Replayer() {
        while (!m_layers.empty())
            pop_layer();
        for (const FaceSlot& slot : m_faces)
            if (slot.face)
                cairo_font_face_destroy(slot.face);
    }

    Replayer(const Replayer&) = delete;
    Replayer& operator=(const Replayer&) = delete;

    // Replays one command; the content of a layer that shows nothing here is passed over.
    void replay(const draw::DrawCmd& cmd) {
        if (m_skip_depth > 0) {
            m_skip_depth += std::holds_alternative<draw::PushLayer>(cmd) ? 1 : 0;
            m_skip_depth -= std::holds_alternative<draw::PopLayer>(cmd) ? 1 : 0;
            return;
        }
        if (m_pending_layer && !open_pending_layer(cmd))
            return;
        std::visit(*this, cmd);
    }

    // A path whose edges stay away from the region paints either none of it or all of it, every
    // pixel at full coverage: the second is filled as the region's rectangle, which the rasteriser
    // does without building and scanning the path.
    void operator()(const draw::FillPath& c) {
        if (!set_matrix(c.transform))
            return;
        const Cover cover =
            cover_of(c.path, m_base * c.transform, c.rule == draw::FillRule::EvenOdd, m_region);
        if (cover == Cover::None)
            return;
        if (cover == Cover::Full) {
            cairo_identity_matrix(m_cr);
            append_region();
            set_colour(m_cr, c.colour, c.colour.a);
            cairo_fill(m_cr);
            return;
        }
        if (!append_path(m_cr, c.path))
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

    // The layer's content goes into a group bounded by the clip's box; the clip path itself is
    // applied once, when the group is painted at the layer's alpha. Clipping each command to a
    // curved path would cost far more, and the edge is anti-aliased once rather than per command.
    //
    // A clip whose edges stay away from the region shows none of the layer here (its content is
    // passed over) or all of it (the group is painted without the clip path).
    void operator()(const draw::PushLayer& c) {
        const Transform full = m_base * c.transform;
        const Cover cover = usable(full) ? cover_of(c.clip, full, false, m_region) : Cover::Edges;
        if (cover == Cover::None) {
            m_skip_depth = 1;
            return;
        }
        if (cover == Cover::Full) {
            if (!(c.alpha < 1)) {
                m_pending_layer = &c; // opened by its first command
                return;
            }
            push_covering_group(c);
            return;
        }
        cairo_save(m_cr);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const bool valid = set_matrix(c.transform) && append_path(m_cr, c.clip);
        cairo_identity_matrix(m_cr);
        if (valid)
            cairo_path_extents(m_cr, &x0, &y0, &x1, &y1);
        cairo_new_path(m_cr);
        // A layer whose clip cannot be built shows nothing of its content.
        cairo_rectangle(m_cr, std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0),
                        std::ceil(y1) - std::floor(y0));
        cairo_clip(m_cr);
        cairo_push_group(m_cr);
        m_layers.push_back({valid ? &c : nullptr, false, false});
    }

    void operator()(const draw::PopLayer&) {
        // A list with more pops than pushes breaks the list's contract; the extra pops are ignored
        // so that the rest of the picture still renders.
        assert(!m_layers.empty());
        if (!m_layers.empty())
            pop_layer();
    }

    void operator()(const draw::GlyphRun& c) {
        if (c.glyphs.empty() || !(c.font_size > 0) || !std::isfinite(c.font_size))
            return;
        const Transform full = m_base * c.transform;
        if (!usable(full))
            return;
        if (cairo_font_face_t* face = face_for(c.font))
            replay_glyph_run(m_cr, c, full, face);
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
        const draw::PushLayer* push; // null when its clip could not be built
        bool covers_region;          // its clip covers the whole region
        bool direct;                 // its content is drawn straight onto the surface, no group
    };

    // A layer whose clip covers the whole region, without group opacity, composites its group
    // over the surface at full coverage. When its first command covers the region with an opaque
    // colour, the group is opaque, the surface below does not show through, and drawing the
    // content straight onto the surface gives the same pixels. Returns whether `first` is to be
    // replayed: an empty layer shows nothing and is dropped with its pop.
    bool open_pending_layer(const draw::DrawCmd& first) {
        const draw::PushLayer& push = *m_pending_layer;
        m_pending_layer = nullptr;
        if (std::holds_alternative<draw::PopLayer>(first))
            return false;
        const auto* fill = std::get_if<draw::FillPath>(&first);
        const Transform full = fill ? m_base * fill->transform : Transform{};
        if (fill && clamp_unit(fill->colour.a) >= 1 && usable(full) &&
            cover_of(fill->path, full, fill->rule == draw::FillRule::EvenOdd, m_region) == Cover::Full) {
            m_layers.push_back({&push, true, true});
            return true;
        }
        push_covering_group(push);
        return true;
    }

    void push_covering_group(const draw::PushLayer& push) {
        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        append_region();
        cairo_clip(m_cr);
        cairo_push_group(m_cr);
        m_layers.push_back({&push, true, false});
    }
    struct FaceSlot {
        std::uint64_t font_id;
        std::uint32_t face_index;
        cairo_font_face_t* face;
    };

    bool set_matrix(const Transform& t) {
        const Transform full = m_base * t;
        if (!usable(full))
            return false;
        const cairo_matrix_t m = cairo_matrix_of(full);
        cairo_set_matrix(m_cr, &m);
        return true;
    }

    void pop_layer() {
        const Layer layer = m_layers.back();
        m_layers.pop_back();
        if (layer.direct)
            return;
        cairo_pop_group_to_source(m_cr);
        if (layer.push && (layer.covers_region ||
                           (set_matrix(layer.push->transform) && append_path(m_cr, layer.push->clip)))) {
            // An alpha of 1 or more, or NaN, means no group opacity.
            const float alpha = layer.push->alpha;
            cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
            if (layer.covers_region) {
                if (alpha < 1)
                    cairo_paint_with_alpha(m_cr, clamp_unit(alpha));
                else
                    cairo_paint(m_cr);
            } else if (alpha < 1) {
                cairo_clip(m_cr);
                cairo_paint_with_alpha(m_cr, clamp_unit(alpha));
            } else {
                // Filling the clip path with the group gives the pixels of painting the group
                // through the clip, without building a clip mask first.
                cairo_fill(m_cr);
            }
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

    void append_region() {
        cairo_rectangle(m_cr, m_region.x0, m_region.y0, m_region.x1 - m_region.x0, m_region.y1 - m_region.y0);
    }

    cairo_t* m_cr;
    Transform m_base;
    Box m_region;
    std::size_t m_skip_depth = 0;                     // inside a layer that shows nothing in the region
    const draw::PushLayer* m_pending_layer = nullptr; // a covering layer not opened yet
    std::vector<Layer> m_layers;
    std::vector<FaceSlot> m_faces;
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
    assert(draw::layers_balanced(list));
    const std::vector<bool> replay_flags =
        commands_to_replay(list, x, y, width, height, scale, cached_bounds);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    // The region's place goes into the surface's device offset rather than into the drawing's
    // matrix: every coordinate is then computed as for the whole canvas and only shifted by whole
    // pixels at the end, so a region's pixels are exactly those of the same place in a whole render.
    cairo_surface_set_device_offset(surface, -double(x), -double(y));
    cairo_t* cr = cairo_create(surface);
    {
        Replayer replay(cr, {scale, 0, 0, scale, 0, 0},
                        {double(x), double(y), double(x) + width, double(y) + height});
        for (std::size_t i = 0; i < list.commands.size(); ++i) {
            if (replay_flags[i])
                replay.replay(list.commands[i]);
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
    // Whole pixels as 32-bit words, which the compiler turns into vector instructions.
    const std::size_t count = pixels.size() / 4;
    std::uint8_t* data = pixels.data();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, data + 4 * i, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        std::memcpy(data + 4 * i, &v, 4);
    }
}

} // namespace render
