/*
 * Builds and recycles lists of drawing commands and computes the boxes they can touch. Paths and
 * glyph lists circulate: take_path or take_glyphs hands out a spare, a command carries it through
 * the frame, and clear_display_list takes it back. The box functions transform a command's local
 * outline and widen it by a margin for strokes and edges. Only the font id counter is shared; a
 * list has no lock, so one thread at a time may change it.
 */
#include "draw/display_list.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace draw {
namespace {

// Starts at 1, so the default id 0 of a FontData is never handed out first.
std::atomic<std::uint64_t> g_next_font_id{1};

// Comparisons with NaN are false, so a NaN b leaves a, and a != a catches a NaN a. The result is
// NaN only when both are.
inline double min_of(double a, double b) {
    return (b < a || a != a) ? b : a;
}
inline double max_of(double a, double b) {
    return (b > a || a != a) ? b : a;
}

// The box of the four transformed corners of an untransformed box; NaN operands are ignored.
Rect transform_box(const Rect& box, const Transform& t) {
    if (t.b == 0 && t.c == 0) {
        // Scaling and translation only: two opposite corners decide.
        const double xa = t.a * box.x0 + t.e, xb = t.a * box.x1 + t.e;
        const double ya = t.d * box.y0 + t.f, yb = t.d * box.y1 + t.f;
        // A negative scale swaps the corners, so both orders are compared: x from 1 to 3 with a =
        // -2 and e = 10 gives 8 and 4, and the box runs from 4 to 8.
        return {min_of(xa, xb), min_of(ya, yb), max_of(xa, xb), max_of(ya, yb)};
    }
    const Point corners[4] = {t.apply({box.x0, box.y0}), t.apply({box.x1, box.y0}), t.apply({box.x0, box.y1}),
                              t.apply({box.x1, box.y1})};
    Rect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const Point& p : corners) {
        out.x0 = min_of(out.x0, p.x);
        out.y0 = min_of(out.y0, p.y);
        out.x1 = max_of(out.x1, p.x);
        out.y1 = max_of(out.y1, p.y);
    }
    return out;
}

Rect grow(const Rect& box, double by) {
    return {box.x0 - by, box.y0 - by, box.x1 + by, box.y1 + by};
}

// How much a stroke may widen under the transform: never less than its own width.
double stroke_scale(const Transform& t) {
    return max_of(max_of(std::abs(t.a), std::abs(t.d)), 1.0);
}

// The run must have glyphs, since front() of an empty vector is undefined. Only origins are known
// here, so the font size pads them: one glyph at (10, 20) of size 12 gives (-2, 2, 28, 32).
Rect glyph_origin_box(const GlyphRun& run) {
    float x0 = run.glyphs.front().x, x1 = x0, y0 = run.glyphs.front().y, y1 = y0;
    for (const Glyph& g : run.glyphs) {
        x0 = std::fmin(x0, g.x);
        x1 = std::fmax(x1, g.x);
        y0 = std::fmin(y0, g.y);
        y1 = std::fmax(y1, g.y);
    }
    const double size = run.font_size;
    return {x0 - size, y0 - 1.5 * size, x1 + 1.5 * size, y1 + size};
}

} // namespace

SharedFontData make_font_data(std::span<const std::uint8_t> bytes, std::shared_ptr<const void> owner) {
    auto data = std::make_shared<FontData>();
    // Relaxed order is enough because only the uniqueness of the number matters; no other data is
    // published through the counter.
    data->id = g_next_font_id.fetch_add(1, std::memory_order_relaxed);
    data->bytes = bytes;
    data->owner = std::move(owner);
    return data;
}

void clear_display_list(DisplayList& list) {
    // Last command first, so that the first command's path is taken back first.
    for (auto cmd = list.commands.rbegin(); cmd != list.commands.rend(); ++cmd) {
        // Fills, strokes and layer clips share one stack of spares, so their order among each
        // other counts too. The paths go back with their contents; take_path empties them.
        if (auto* fill = std::get_if<FillPath>(&*cmd))
            list.spare_paths.push_back(std::move(fill->path));
        else if (auto* stroke = std::get_if<StrokePath>(&*cmd))
            list.spare_paths.push_back(std::move(stroke->path));
        else if (auto* layer = std::get_if<PushLayer>(&*cmd))
            list.spare_paths.push_back(std::move(layer->clip));
        else if (auto* run = std::get_if<GlyphRun>(&*cmd))
            list.spare_glyphs.push_back(std::move(run->glyphs));
    }
    // Runs last, because the loop moves the memory out of commands that must still exist. The
    // vector keeps its own capacity.
    list.commands.clear();
}

Path take_path(DisplayList& list) {
    if (list.spare_paths.empty())
        return {};
    Path path = std::move(list.spare_paths.back());
    list.spare_paths.pop_back();
    // Drops the old frame's contents but is meant to keep their memory for the new path.
    path.clear();
    return path;
}

std::vector<Glyph> take_glyphs(DisplayList& list) {
    if (list.spare_glyphs.empty())
        return {};
    std::vector<Glyph> glyphs = std::move(list.spare_glyphs.back());
    list.spare_glyphs.pop_back();
    glyphs.clear();
    return glyphs;
}

void push_filled_rounded_rect(DisplayList& list, const Rect& rect, std::uint32_t colour) {
    list.commands.emplace_back(FillPath{squircle_path(rect, 6, take_path(list)), Transform::identity(),
                                        rgb_hex(colour), FillRule::NonZero});
}

// Glyphs obtained from take_glyphs return to the list's spares at the next clear.
void push_glyph_run(DisplayList& list, FontRef font, const Transform& transform, const Rgba& colour,
                    float font_size, std::vector<Glyph> glyphs) {
    list.commands.emplace_back(
        GlyphRun{std::move(glyphs), std::move(font), transform, colour, GLYPH_STROKE_WIDTH, font_size});
}

Rect draw_cmd_bounds(const DrawCmd& command) {
    // There is no catch-all overload, so a new kind of command does not compile until its box is
    // defined here.
    struct Visitor {
        Rect operator()(const FillPath& c) const {
            return grow(transform_box(path_bounds(c.path), c.transform), 1);
        }
        Rect operator()(const StrokePath& c) const {
            const double by = stroke_scale(c.transform) * c.style.width + 1;
            return grow(transform_box(path_bounds(c.path), c.transform), by);
        }
        Rect operator()(const PushLayer& c) const {
            return grow(transform_box(path_bounds(c.clip), c.transform), 1);
        }
        Rect operator()(const PopLayer&) const { return {}; }
        Rect operator()(const GlyphRun& c) const {
            // Guards glyph_origin_box, which reads the first glyph. The zero box returned is a
            // point at the origin, so joining it with other boxes would stretch them to (0, 0).
            if (c.glyphs.empty())
                return {};
            const double by = stroke_scale(c.transform) * c.stroke_width + 1;
            return grow(transform_box(glyph_origin_box(c), c.transform), by);
        }
        Rect operator()(const Image& c) const { return grow(transform_box(c.source, c.transform), 1); }
    };
    return std::visit(Visitor{}, command);
}

Rect draw_cmd_paint_box(const DrawCmd& command) {
    // A fill from 10 to 20 under the identity gives 9.984375 to 20.015625 here, against 9 to 21
    // from draw_cmd_bounds.
    if (const auto* fill = std::get_if<FillPath>(&command))
        return grow(transform_box(path_bounds(fill->path), fill->transform), 1.0 / 64);
    return draw_cmd_bounds(command);
}

bool layers_balanced(const DisplayList& list) {
    std::size_t depth = 0;
    for (const DrawCmd& cmd : list.commands) {
        if (std::holds_alternative<PushLayer>(cmd)) {
            ++depth;
        } else if (std::holds_alternative<PopLayer>(cmd)) {
            // Checked before the decrement because depth is unsigned and would wrap. It also
            // rejects a PopLayer followed by a PushLayer, whose counts alone would match.
            if (depth == 0)
                return false;
            --depth;
        }
    }
    return depth == 0;
}

} // namespace draw
