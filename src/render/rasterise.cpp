#include "render/rasterise.h"

#include "render/box_fill.h"
#include "render/cairo_helpers.h"
#include "render/font_faces.h"
#include "render/glyph_runs.h"
#include "render/path_cover.h"
#include "render/path_masks.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The fixed-point box (target pixels, the target's canvas origin at (origin_x, origin_y)) of a
// rectangle path under a transform that keeps it axis-aligned, as the rasteriser computes its
// corners: the transform, then the surface's offset. False when it is not such a fill.
bool rectangle_box(const draw::FillPath& c, const Transform& full, int origin_x, int origin_y,
                   FixedBox& out) {
    const draw::Path& p = c.path;
    if (p.size() != 5 || p[0].verb != draw::PathVerb::MoveTo || p[1].verb != draw::PathVerb::LineTo ||
        p[2].verb != draw::PathVerb::LineTo || p[3].verb != draw::PathVerb::LineTo ||
        p[4].verb != draw::PathVerb::ClosePath || full.b != 0 || full.c != 0)
        return false;
    const draw::Point& a = p[0].points[0];
    const draw::Point& b = p[1].points[0];
    const draw::Point& d = p[2].points[0];
    const draw::Point& e = p[3].points[0];
    const bool across = a.y == b.y && b.x == d.x && d.y == e.y && e.x == a.x;
    const bool down = a.x == b.x && b.y == d.y && d.x == e.x && e.y == a.y;
    if (!across && !down)
        return false;
    const auto device = [&](double v, double scale, double shift, int origin) {
        return (scale * v + 0.0) + shift - double(origin);
    };
    const double x0 = device(a.x, full.a, full.e, origin_x);
    const double x1 = device(d.x, full.a, full.e, origin_x);
    const double y0 = device(a.y, full.d, full.f, origin_y);
    const double y1 = device(d.y, full.d, full.f, origin_y);
    constexpr double LIMIT = 1 << 22;
    if (!(std::abs(x0) < LIMIT && std::abs(x1) < LIMIT && std::abs(y0) < LIMIT && std::abs(y1) < LIMIT))
        return false;
    const std::int32_t fx0 = to_fixed(x0), fx1 = to_fixed(x1), fy0 = to_fixed(y0), fy1 = to_fixed(y1);
    out = {std::min(fx0, fx1), std::min(fy0, fy1), std::max(fx0, fx1), std::max(fy0, fy1)};
    return true;
}

// Whether the fill paints every pixel of the canvas box with an opaque colour at whole coverage, so
// that nothing drawn there before shows; `base` maps logical to canvas pixels.
bool paints_box_opaquely(const draw::FillPath& fill, const Transform& base, const Box& box) {
    if (!solid_colour(fill.colour, fill.colour.a).opaque)
        return false;
    const Transform full = base * fill.transform;
    if (!usable(full))
        return false;
    FixedBox rect{};
    if (rectangle_box(fill, full, 0, 0, rect))
        return rect.x0 <= to_fixed(box.x0) && rect.y0 <= to_fixed(box.y0) && rect.x1 >= to_fixed(box.x1) &&
               rect.y1 >= to_fixed(box.y1);
    return cover_of(fill.path, full, fill.rule == draw::FillRule::EvenOdd, box) == Cover::Full;
}

// Replays commands into one context. Owns nothing shared between threads except references to
// font faces, which serialise their own use.
class Replayer {
  public:
    // `region` is the surface's place on the canvas, device pixels.
    // `direct`: whether what the replay knows how to paint exactly goes straight into the pixels.
    Replayer(cairo_t* cr, const Transform& base, const Box& region, bool direct)
        : m_cr(cr), m_base(base), m_region(region), m_direct(direct) {
        m_targets.push_back(target_of(cairo_get_group_target(cr), Target::State::Drawn));
    }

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

    // An axis-aligned rectangle is filled straight into the pixels. A path whose edges stay away
    // from the region paints either none of it or all of it, every pixel at full coverage: the
    // second is filled as the region's rectangle, without building and scanning the path.
    void operator()(const draw::FillPath& c) {
        const Transform full = m_base * c.transform;
        if (!usable(full))
            return;
        if (m_direct && fill_rectangle(c, full))
            return;
        const Cover cover = cover_of(c.path, full, c.rule == draw::FillRule::EvenOdd, m_region);
        if (cover == Cover::None)
            return;
        if (cover == Cover::Full && !m_direct) {
            cairo_identity_matrix(m_cr);
            append_region();
            set_colour(m_cr, c.colour, c.colour.a);
            cairo_fill(m_cr);
            drawn_by_cairo();
            return;
        }
        if (cover == Cover::Full) {
            const Target& t = m_targets.back();
            // The region's corners are whole canvas pixels, and so is the target's origin.
            const FixedBox box{
                to_fixed(m_region.x0 - t.pixels.canvas_x), to_fixed(m_region.y0 - t.pixels.canvas_y),
                to_fixed(m_region.x1 - t.pixels.canvas_x), to_fixed(m_region.y1 - t.pixels.canvas_y)};
            fill_solid_box(box, c.colour);
            return;
        }
        if (m_direct && fill_with_mask(c, full))
            return;
        set_matrix(c.transform);
        if (!append_path(m_cr, c.path))
            return;
        cairo_set_fill_rule(m_cr, c.rule == draw::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                    : CAIRO_FILL_RULE_WINDING);
        set_colour(m_cr, c.colour, c.colour.a);
        cairo_fill(m_cr);
        drawn_by_cairo();
    }

    void operator()(const draw::StrokePath& c) {
        if (!(c.style.width > 0) || !finite(c.style.width))
            return;
        const Transform full = m_base * c.transform;
        if (!usable(full))
            return;
        // A stroke made at the same place before is painted through its kept coverage, on a
        // surface drawn on before (see fill_with_mask).
        if (m_direct && m_targets.back().state == Target::State::Drawn) {
            if (const PathMask* mask = stroke_mask(c.path, full, c.style)) {
                const SolidColour colour = solid_colour(c.colour, c.colour.a);
                if (!colour.invisible)
                    paint_mask(m_targets.back().pixels, *mask, colour.pixel, blend_for(colour, false));
                return;
            }
        }
        if (!set_matrix(c.transform) || !append_path(m_cr, c.path))
            return;
        set_stroke(m_cr, c.style);
        set_colour(m_cr, c.colour, c.colour.a);
        cairo_stroke(m_cr);
        drawn_by_cairo();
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
        if (m_direct && !(c.alpha < 1) && m_targets.back().state == Target::State::Drawn) {
            m_pending_layer = &c; // opened by its first command, maybe without a group
            m_pending_edges = true;
            return;
        }
        push_clipped_group(c);
    }

    // The device-space extents of a layer's clip, left in x0..y1; false (and the extents left at
    // zero) when the clip cannot be built. Leaves the identity matrix and no path behind.
    bool clip_extents(const draw::PushLayer& c, double& x0, double& y0, double& x1, double& y1) {
        const bool valid = set_matrix(c.transform) && append_path(m_cr, c.clip);
        cairo_identity_matrix(m_cr);
        if (valid)
            cairo_path_extents(m_cr, &x0, &y0, &x1, &y1);
        cairo_new_path(m_cr);
        return valid;
    }

    // The layer's content goes into a group the size of its clip's box, painted through the clip
    // when the layer closes.
    void push_clipped_group(const draw::PushLayer& c) {
        cairo_save(m_cr);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const bool valid = clip_extents(c, x0, y0, x1, y1);
        // A layer whose clip cannot be built shows nothing of its content.
        cairo_rectangle(m_cr, std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0),
                        std::ceil(y1) - std::floor(y0));
        cairo_clip(m_cr);
        push_group();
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
        cairo_font_face_t* face = face_for(c.font);
        if (!face)
            return;
        switch (replay_glyph_run(m_cr, m_targets.back().pixels, c, full, face, m_direct)) {
        case RunPainted::Nothing:
            break;
        case RunPainted::Directly:
            drawn_directly();
            break;
        case RunPainted::ByCairo:
            drawn_by_cairo();
            break;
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
        drawn_by_cairo();
    }

  private:
    // A surface the commands draw on: the region's, or the group of an open layer.
    struct Target {
        // Whether the rasteriser takes the surface for never drawn on, which changes how it blends
        // translucent colours into it. A surface is clear from its creation until an operation
        // paints on it; after an operation of the rasteriser's own on a clear surface this replay
        // cannot tell.
        enum class State : std::uint8_t { Clear, Drawn, Unknown };

        cairo_surface_t* surface;
        PixelTarget pixels;
        State state;
    };

    static Target target_of(cairo_surface_t* surface, Target::State state) {
        cairo_surface_flush(surface);
        double dx = 0, dy = 0;
        cairo_surface_get_device_offset(surface, &dx, &dy);
        PixelTarget pixels;
        pixels.pixels = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface));
        pixels.stride = cairo_image_surface_get_stride(surface) / 4;
        pixels.width = cairo_image_surface_get_width(surface);
        pixels.height = cairo_image_surface_get_height(surface);
        // The device offsets of the rasteriser's surfaces are whole pixels.
        pixels.canvas_x = -int(std::lround(dx));
        pixels.canvas_y = -int(std::lround(dy));
        // A surface the rasteriser could not make (out of memory) paints nothing, and neither does
        // anything written here: it has no pixels.
        if (!pixels.pixels || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
            cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
            pixels.pixels = nullptr;
            pixels.width = pixels.height = 0;
        }
        return {surface, pixels, state};
    }

    void push_group() {
        cairo_push_group(m_cr);
        m_targets.push_back(target_of(cairo_get_group_target(m_cr), Target::State::Clear));
    }

    // After the pixels were written here: the rasteriser is told, so that it no longer takes the
    // surface for clear.
    void drawn_directly() {
        Target& t = m_targets.back();
        if (t.state != Target::State::Drawn) {
            cairo_surface_mark_dirty(t.surface);
            t.state = Target::State::Drawn;
        }
    }

    // After an operation of the rasteriser's own, which may or may not have painted.
    void drawn_by_cairo() {
        Target& t = m_targets.back();
        if (t.state == Target::State::Clear)
            t.state = Target::State::Unknown;
    }

    // Fills the box (target pixels, fixed point) with the colour, as the rasteriser's box path
    // would. False when the blend cannot be known here and the rasteriser has to do it.
    bool fill_solid_box(const FixedBox& box, const draw::Rgba& rgba) {
        Target& t = m_targets.back();
        const SolidColour colour = solid_colour(rgba, rgba.a);
        if (colour.invisible)
            return true;
        if (!colour.opaque && t.state == Target::State::Unknown)
            return false;
        const FixedBox inside{std::max(box.x0, 0), std::max(box.y0, 0),
                              std::min(box.x1, t.pixels.width * 256),
                              std::min(box.y1, t.pixels.height * 256)};
        if (inside.x0 >= inside.x1 || inside.y0 >= inside.y1)
            return true; // nothing to paint, which leaves a clear surface clear
        fill_box(t.pixels, inside, colour.pixel, blend_for(colour, t.state == Target::State::Clear));
        drawn_directly();
        return true;
    }

    // A path filled at the same place before is painted through its kept coverage. Only on a
    // surface drawn on before, where the blend and what the fill leaves of the surface's state are
    // known. False when the rasteriser has to fill it.
    bool fill_with_mask(const draw::FillPath& c, const Transform& full) {
        const Target& t = m_targets.back();
        if (t.state != Target::State::Drawn)
            return false;
        const PathMask* mask = fill_mask(c.path, full, c.rule == draw::FillRule::EvenOdd);
        if (!mask)
            return false;
        const SolidColour colour = solid_colour(c.colour, c.colour.a);
        if (!colour.invisible)
            paint_mask(t.pixels, *mask, colour.pixel, blend_for(colour, false));
        return true;
    }

    // A rectangle path under a transform that keeps it axis-aligned is filled straight into the
    // pixels. False when it is not such a fill.
    bool fill_rectangle(const draw::FillPath& c, const Transform& full) {
        const Target& t = m_targets.back();
        FixedBox box{};
        return rectangle_box(c, full, t.pixels.canvas_x, t.pixels.canvas_y, box) &&
               fill_solid_box(box, c.colour);
    }

    struct Layer {
        const draw::PushLayer* push; // null when its clip could not be built
        bool covers_region;          // its clip covers the whole region
        bool direct;                 // its content is drawn straight onto the surface, no group
        bool saved_edges = false;    // drawn straight onto the surface, its clip's edges kept aside
    };

    // The pixels under a layer drawn straight onto the surface that its clip does not wholly
    // cover, as they were before the layer, with the clip's coverage of each.
    struct SavedSpan {
        int x, y, count;    // canvas pixels
        std::size_t offset; // into m_saved_pixels and m_saved_coverage
    };

    // A layer whose clip covers the whole region, without group opacity, composites its group
    // over the surface at full coverage. When its first command covers the region with an opaque
    // colour, the group is opaque, the surface below does not show through, and drawing the
    // content straight onto the surface gives the same pixels. Returns whether `first` is to be
    // replayed: an empty layer shows nothing and is dropped with its pop.
    bool open_pending_layer(const draw::DrawCmd& first) {
        const draw::PushLayer& push = *m_pending_layer;
        m_pending_layer = nullptr;
        const bool edges = std::exchange(m_pending_edges, false);
        if (std::holds_alternative<draw::PopLayer>(first))
            return false;
        if (edges) {
            if (!open_with_saved_edges(push, first))
                push_clipped_group(push);
            return true;
        }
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

    // A layer without group opacity whose first command paints its clip's whole box with an opaque
    // colour gives a group that is opaque over the box, and drawing its content straight onto the
    // surface gives the group's pixels there, whatever lay below. Where the clip covers wholly,
    // those are the layer's pixels; the others are kept aside first and, when the layer closes,
    // become the group's pixel through the clip's coverage over what they were. The content is
    // clipped to the box as the group would be. False when the layer is not such a layer, or its
    // clip's coverage is not known here.
    bool open_with_saved_edges(const draw::PushLayer& push, const draw::DrawCmd& first) {
        const auto* fill = std::get_if<draw::FillPath>(&first);
        if (!fill)
            return false;
        const Transform clip_full = m_base * push.transform;
        if (!usable(clip_full))
            return false;
        // The group's box, as push_clipped_group takes it.
        cairo_save(m_cr);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const bool valid = clip_extents(push, x0, y0, x1, y1);
        cairo_restore(m_cr);
        if (!valid)
            return false;
        const Target& parent = m_targets.back();
        const int left = std::max(int(std::floor(x0)), parent.pixels.canvas_x);
        const int top = std::max(int(std::floor(y0)), parent.pixels.canvas_y);
        const int right = std::min(int(std::ceil(x1)), parent.pixels.canvas_x + parent.pixels.width);
        const int bottom = std::min(int(std::ceil(y1)), parent.pixels.canvas_y + parent.pixels.height);
        if (left >= right || top >= bottom)
            return false;
        if (!paints_box_opaquely(*fill, m_base, {double(left), double(top), double(right), double(bottom)}))
            return false;
        const PathMask* clip = fill_mask(push.clip, clip_full, false);
        if (!clip)
            return false;

        // Keep aside what the clip does not wholly cover.
        const std::size_t first_span = m_saved_spans.size();
        for (int y = top; y < bottom; ++y) {
            const std::uint32_t* row =
                parent.pixels.pixels + std::ptrdiff_t(y - parent.pixels.canvas_y) * parent.pixels.stride;
            const auto keep = [&](int from, int to) {
                if (from >= to)
                    return;
                const std::size_t at = m_saved_pixels.size();
                m_saved_spans.push_back({from, y, to - from, at});
                m_saved_pixels.insert(m_saved_pixels.end(), row + (from - parent.pixels.canvas_x),
                                      row + (to - parent.pixels.canvas_x));
                m_saved_coverage.resize(at + std::size_t(to - from), 0);
                coverage_of_row(*clip, y, from, to, m_saved_coverage.data() + at);
            };
            int x = left;
            if (y >= clip->y0 && y < clip->y0 + clip->height()) {
                const std::size_t r = std::size_t(y - clip->y0);
                for (std::uint32_t i = clip->rows[r]; i < clip->rows[r + 1]; ++i) {
                    const PathMask::Run& run = clip->runs[i];
                    if (run.offset != PathMask::WHOLE)
                        continue;
                    const int from = std::max(run.x, x), to = std::min(run.x + run.count, right);
                    if (from >= to)
                        continue;
                    keep(x, from);
                    x = to;
                }
            }
            keep(x, right);
        }

        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        cairo_rectangle(m_cr, left, top, right - left, bottom - top);
        cairo_clip(m_cr);
        Target view = parent;
        view.pixels.pixels = parent.pixels.pixels +
                             std::ptrdiff_t(top - parent.pixels.canvas_y) * parent.pixels.stride +
                             (left - parent.pixels.canvas_x);
        view.pixels.width = right - left;
        view.pixels.height = bottom - top;
        view.pixels.canvas_x = left;
        view.pixels.canvas_y = top;
        m_targets.push_back(view);
        Layer layer{&push, false, false};
        layer.saved_edges = true;
        m_layers.push_back(layer);
        m_saved_starts.push_back(first_span);
        return true;
    }

    // The mask's coverage of canvas pixels [from, to) of row y.
    static void coverage_of_row(const PathMask& mask, int y, int from, int to, std::uint8_t* out) {
        if (y < mask.y0 || y >= mask.y0 + mask.height())
            return;
        for_each_run(mask, y, y + 1, from, to, [&](int, int x0, int x1, const std::uint8_t* coverage) {
            if (coverage)
                std::copy(coverage, coverage + (x1 - x0), out + (x0 - from));
            else
                std::fill(out + (x0 - from), out + (x1 - from), std::uint8_t(255));
        });
    }

    // Closes a layer drawn with its clip's edges kept aside: each kept pixel becomes the layer's
    // pixel through the clip's coverage, source-over what it was.
    void close_saved_edges() {
        const Target& t = m_targets.back();
        const std::size_t first = m_saved_starts.back();
        m_saved_starts.pop_back();
        for (std::size_t i = first; i < m_saved_spans.size(); ++i) {
            const SavedSpan& span = m_saved_spans[i];
            std::uint32_t* row = t.pixels.pixels +
                                 std::ptrdiff_t(span.y - t.pixels.canvas_y) * t.pixels.stride +
                                 (span.x - t.pixels.canvas_x);
            std::uint32_t* below = m_saved_pixels.data() + span.offset;
            composite_pixels(below, row, m_saved_coverage.data() + span.offset, span.count);
            std::copy(below, below + span.count, row);
        }
        const std::size_t keep =
            first < m_saved_spans.size() ? m_saved_spans[first].offset : m_saved_pixels.size();
        m_saved_spans.resize(first);
        m_saved_pixels.resize(keep);
        m_saved_coverage.resize(keep);
        m_targets.pop_back();
        cairo_restore(m_cr);
    }

    void push_covering_group(const draw::PushLayer& push) {
        cairo_save(m_cr);
        cairo_identity_matrix(m_cr);
        append_region();
        cairo_clip(m_cr);
        push_group();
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
        if (layer.saved_edges) {
            close_saved_edges();
            return;
        }
        // The group stays alive as the source until the restore below.
        const Target group = m_targets.back();
        cairo_pop_group_to_source(m_cr);
        m_targets.pop_back();
        if (m_direct && layer.push && !layer.covers_region && !(layer.push->alpha < 1) &&
            m_targets.back().state == Target::State::Drawn) {
            const Transform full = m_base * layer.push->transform;
            if (const PathMask* mask = usable(full) ? fill_mask(layer.push->clip, full, false) : nullptr) {
                composite_through_mask(m_targets.back().pixels, group.pixels, *mask);
                cairo_restore(m_cr);
                return;
            }
        }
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
            drawn_by_cairo();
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
    bool m_direct;
    std::size_t m_skip_depth = 0;                     // inside a layer that shows nothing in the region
    const draw::PushLayer* m_pending_layer = nullptr; // a layer not opened yet
    bool m_pending_edges = false;                     // that layer's clip has edges in the region
    std::vector<Layer> m_layers;
    std::vector<Target> m_targets; // the region's surface, then the group of each open layer
    std::vector<SavedSpan> m_saved_spans;
    std::vector<std::uint32_t> m_saved_pixels;
    std::vector<std::uint8_t> m_saved_coverage;
    std::vector<std::size_t> m_saved_starts; // the first span of each open layer with saved edges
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

namespace {

// Where a render of the region can start: at the last command of the list's top level that paints
// the whole region opaquely, or at a layer that clips nothing of the region and opens with such a
// command, since nothing drawn before it shows.
std::optional<std::size_t> first_shown(const draw::DisplayList& list, const std::vector<bool>& replay,
                                       const Transform& base, const Box& region) {
    const auto& commands = list.commands;
    std::size_t depth = 0; // layers open at this command, counted from the end
    for (std::size_t i = commands.size(); i-- > 0;) {
        const draw::DrawCmd& cmd = commands[i];
        if (std::holds_alternative<draw::PopLayer>(cmd)) {
            ++depth;
            continue;
        }
        if (const auto* push = std::get_if<draw::PushLayer>(&cmd)) {
            depth -= depth > 0 ? 1 : 0;
            if (depth != 0 || !replay[i] || push->alpha < 1)
                continue;
            const Transform full = base * push->transform;
            if (!usable(full) || cover_of(push->clip, full, false, region) != Cover::Full)
                continue;
            std::size_t first = i + 1;
            while (first < commands.size() && !replay[first])
                ++first;
            const auto* fill =
                first < commands.size() ? std::get_if<draw::FillPath>(&commands[first]) : nullptr;
            if (fill && paints_box_opaquely(*fill, base, region))
                return i;
            continue;
        }
        if (depth == 0 && replay[i])
            if (const auto* fill = std::get_if<draw::FillPath>(&cmd);
                fill && paints_box_opaquely(*fill, base, region))
                return i;
    }
    return std::nullopt;
}

void render_region(const draw::DisplayList& list, std::uint32_t x, std::uint32_t y, std::uint16_t width,
                   std::uint16_t height, double scale, std::span<const draw::Rect> cached_bounds,
                   std::uint8_t* pixels, int stride, RegionStart start, bool direct) {
    if (width == 0 || height == 0)
        return;
    assert(draw::layers_balanced(list));
    const std::vector<bool> replay_flags =
        commands_to_replay(list, x, y, width, height, scale, cached_bounds);
    const Transform base{scale, 0, 0, scale, 0, 0};
    const Box region{double(x), double(y), double(x) + width, double(y) + height};
    const std::optional<std::size_t> cover =
        direct ? first_shown(list, replay_flags, base, region) : std::nullopt;
    // A region painted over whole by a command needs no clearing first.
    if (start == RegionStart::Any && !cover)
        for (int row = 0; row < height; ++row)
            std::memset(pixels + std::ptrdiff_t(row) * stride, 0, std::size_t(width) * 4);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, height, stride);
    // The region's place goes into the surface's device offset rather than into the drawing's
    // matrix: every coordinate is then computed as for the whole canvas and only shifted by whole
    // pixels at the end, so a region's pixels are exactly those of the same place in a whole render.
    cairo_surface_set_device_offset(surface, -double(x), -double(y));
    cairo_t* cr = cairo_create(surface);
    {
        Replayer replay(cr, base, region, direct);
        for (std::size_t i = cover.value_or(0); i < list.commands.size(); ++i) {
            if (replay_flags[i])
                replay.replay(list.commands[i]);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

} // namespace

void render_display_list_argb32(const draw::DisplayList& list, std::uint32_t x, std::uint32_t y,
                                std::uint16_t width, std::uint16_t height, double scale,
                                std::span<const draw::Rect> cached_bounds, std::uint8_t* pixels, int stride,
                                RegionStart start) {
    render_region(list, x, y, width, height, scale, cached_bounds, pixels, stride, start, true);
}

void render_through_vector_rasteriser(const draw::DisplayList& list, std::uint32_t x, std::uint32_t y,
                                      std::uint16_t width, std::uint16_t height, double scale,
                                      std::span<const draw::Rect> cached_bounds, std::uint8_t* pixels,
                                      int stride) {
    render_region(list, x, y, width, height, scale, cached_bounds, pixels, stride, RegionStart::Zeroed,
                  false);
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
    const std::size_t count = pixels.size() / 4;
    std::uint8_t* data = pixels.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four pixels a step; the compiler does not make vector code of the loop below.
    const __m128i keep = _mm_set1_epi32(int(0xFF00FF00u)), low = _mm_set1_epi32(0xFF);
    for (; i + 4 <= count; i += 4) {
        __m128i* at = reinterpret_cast<__m128i*>(data + 4 * i);
        const __m128i v = _mm_loadu_si128(at);
        const __m128i swapped =
            _mm_or_si128(_mm_and_si128(v, keep), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                              _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        _mm_storeu_si128(at, swapped);
    }
#endif
    for (; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, data + 4 * i, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        std::memcpy(data + 4 * i, &v, 4);
    }
}

} // namespace render
