/*
 * Decides whether drawing commands are alike, by hash or field by field, and which of them a
 * damaged region needs. Hashing has two steps, writing a command's bytes into a buffer and running
 * SipHash over them; fingerprint_command joins the two, and callers can also run them apart.
 * same_command looks at more fields than are hashed, so equal commands hash alike, but equal
 * hashes do not prove equal commands. summarise_command reduces a command to boxes and flags, and
 * select_for_damage works from those summaries without the commands. Nothing is kept between
 * calls.
 */
#include "render/summary.h"

#include "draw/siphash.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <vector>

namespace render {
namespace {

// Room for the fixed-size fields of any command: a kind byte and at most 90 bytes of fields.
constexpr std::size_t FIELDS_MAX = 96;

// Writes fields one after another, each as its bit pattern.
struct Writer {
    // Borrowed from the caller. The writes do not check for its end, so it needs the room
    // fingerprint_input_bound gives.
    std::uint8_t* out;
    std::size_t size = 0;

    // Copies with memcpy because out + size need not be aligned for T. The argument's type decides
    // how many bytes are written, which is why kinds, rules and ids are cast to a fixed width
    // first.
    template <typename T> void put(T value) {
        std::memcpy(out + size, &value, sizeof value);
        size += sizeof value;
    }
    // Being no template, this overload wins for a Transform; the array fixes the order of the six
    // numbers.
    void put(const draw::Transform& t) {
        const double v[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
        std::memcpy(out + size, v, sizeof v);
        size += sizeof v;
    }
    void put(const draw::Rgba& c) {
        const float v[4] = {c.r, c.g, c.b, c.a};
        std::memcpy(out + size, v, sizeof v);
        size += sizeof v;
    }
    void put_path(const draw::Path& path) { size += draw::write_path_elements(out + size, path); }

    void operator()(const draw::FillPath& c) {
        put(std::uint8_t(c.rule));
        put(c.transform);
        put(c.colour);
        put_path(c.path);
    }
    void operator()(const draw::StrokePath& c) {
        put(c.style.width);
        put(c.transform);
        put(c.colour);
        put_path(c.path);
    }
    void operator()(const draw::PushLayer& c) {
        put(c.transform);
        put_path(c.clip);
        put(c.alpha);
    }
    void operator()(const draw::PopLayer&) {}
    void operator()(const draw::GlyphRun& c) {
        put(c.stroke_width);
        put(std::uint64_t(c.font.data ? c.font.data->id : 0));
        put(c.font_size);
        put(c.transform);
        put(c.colour);
        for (const draw::Glyph& g : c.glyphs) {
            put(g.id);
            put(g.x);
            put(g.y);
        }
    }
    void operator()(const draw::Image& c) {
        // The address stands for the pixels, so hashing costs the same for an image of any size,
        // and two images with equal pixels but separate storage hash differently.
        put(std::uint64_t(reinterpret_cast<std::uintptr_t>(c.image.get())));
        put(c.sampling.opacity);
        put(c.source.x1);
        put(c.source.y1);
        put(c.transform);
    }
};

} // namespace

std::size_t fingerprint_input_bound(const draw::DrawCmd& command) {
    struct Bound {
        std::size_t operator()(const draw::FillPath& c) const {
            return c.path.size() * draw::PATH_ELEMENT_INPUT_MAX;
        }
        std::size_t operator()(const draw::StrokePath& c) const {
            return c.path.size() * draw::PATH_ELEMENT_INPUT_MAX;
        }
        std::size_t operator()(const draw::PushLayer& c) const {
            return c.clip.size() * draw::PATH_ELEMENT_INPUT_MAX;
        }
        std::size_t operator()(const draw::PopLayer&) const { return 0; }
        // 12 bytes cover the id, x and y of one glyph. This must grow with whatever the Writer
        // puts per glyph.
        std::size_t operator()(const draw::GlyphRun& c) const { return c.glyphs.size() * 12; }
        std::size_t operator()(const draw::Image&) const { return 0; }
    };
    return FIELDS_MAX + std::visit(Bound{}, command);
}

std::size_t write_fingerprint_input(const draw::DrawCmd& command, std::uint8_t* out) {
    Writer writer{out};
    // The kind goes first, so that commands of different kinds with the same field bytes still
    // differ. For a PopLayer it is the only byte.
    writer.put(std::uint8_t(command.index()));
    // The writer is passed as an lvalue, so the visit advances this very object and size ends up
    // counting the kind byte too.
    std::visit(writer, command);
    return writer.size;
}

std::uint64_t fingerprint_of_input(std::span<const std::uint8_t> input) {
    draw::SipHasher13 h;
    h.write(input);
    return h.finish();
}

std::uint64_t fingerprint_command(const draw::DrawCmd& command) {
    constexpr std::size_t ON_STACK = 2048;
    const std::size_t bound = fingerprint_input_bound(command);
    // Spares small commands an allocation. A run of 162 glyphs has a bound of 96 + 162 × 12 = 2040
    // and stays on the stack; one of 163 has 2052 and goes to the heap.
    if (bound <= ON_STACK) {
        std::uint8_t input[ON_STACK];
        // The span's length is the count written, not the bound, so the uninitialised rest of the
        // array is never hashed.
        return fingerprint_of_input({input, write_fingerprint_input(command, input)});
    }
    std::vector<std::uint8_t> input(bound);
    return fingerprint_of_input({input.data(), write_fingerprint_input(command, input.data())});
}

bool is_box_fill(const draw::DrawCmd& cmd) {
    const auto* fill = std::get_if<draw::FillPath>(&cmd);
    // With b and c zero the transform only scales, mirrors or moves, which keeps vertical and
    // horizontal sides as they are.
    if (!fill || fill->transform.b != 0 || fill->transform.c != 0 || fill->path.size() != 5)
        return false;
    const draw::Path& p = fill->path;
    if (p[0].verb != draw::PathVerb::MoveTo || p[4].verb != draw::PathVerb::ClosePath)
        return false;
    // Walks the four sides; the last runs from p[3] back to p[0], since ClosePath brings no corner
    // of its own. A side fails when both x and y change along it: (0,0) to (10,0) passes, (0,0) to
    // (10,5) does not.
    for (std::size_t i = 1; i <= 4; ++i) {
        const draw::Point& from = p[i - 1].points[0];
        const draw::Point& to = i == 4 ? p[0].points[0] : p[i].points[0];
        if ((i < 4 && p[i].verb != draw::PathVerb::LineTo) || (from.x != to.x && from.y != to.y))
            return false;
    }
    return true;
}

LayerKind layer_kind(const draw::DrawCmd& command) {
    return std::holds_alternative<draw::PushLayer>(command)  ? LayerKind::Push
           : std::holds_alternative<draw::PopLayer>(command) ? LayerKind::Pop
                                                             : LayerKind::None;
}

void select_for_damage(std::span<const CmdSummary> summaries, std::span<const DirtyRect> damage, double scale,
                       std::span<draw::Rect> out) {
    assert(out.size() == summaries.size());
    // The damage in logical pixels, and the box around all of it for a first test.
    struct Area {
        double x0, y0, x1, y1;
    };
    constexpr std::size_t ON_STACK = 64;
    Area on_stack[ON_STACK];
    std::vector<Area> on_heap;
    // Points at whichever array is in use. The vector is resized before its data is taken and not
    // touched again, so the pointer stays valid.
    Area* areas = on_stack;
    if (damage.size() > ON_STACK) {
        on_heap.resize(damage.size());
        areas = on_heap.data();
    }
    // Starts inside out, so the first rectangle replaces every edge. With no damage it stays that
    // way and no finite box meets it.
    Area all{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (std::size_t k = 0; k < damage.size(); ++k) {
        const DirtyRect& d = damage[k];
        // At scale 2, damage of x 64 and w 32 becomes 32 to 48. Adding as doubles keeps x + w from
        // overflowing an int.
        areas[k] = {d.x / scale, d.y / scale, (double(d.x) + d.w) / scale, (double(d.y) + d.h) / scale};
        all = {std::min(all.x0, areas[k].x0), std::min(all.y0, areas[k].y0), std::max(all.x1, areas[k].x1),
               std::max(all.y1, areas[k].y1)};
    }
    // Comparisons with NaN fail, so a NaN box meets nothing.
    const auto meets = [](const draw::Rect& b, const Area& a) {
        return b.x0 <= a.x1 && b.x1 >= a.x0 && b.y0 <= a.y1 && b.y1 >= a.y0;
    };
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const CmdSummary& s = summaries[i];
        // Layer commands are kept wherever they paint, so that each push in the list keeps its
        // pop.
        bool keep = s.layer != LayerKind::None;
        // One test against the surrounding box rejects most distant commands cheaply; a command in
        // a gap between rectangles passes it and is then turned down by the individual tests.
        if (!keep && meets(s.paint, all))
            keep =
                std::any_of(areas, areas + damage.size(), [&](const Area& a) { return meets(s.paint, a); });
        out[i] = keep ? s.paint : draw::Rect{NaN, NaN, NaN, NaN};
    }
}

namespace {

// Compared as integers because == would make a command holding a NaN differ from itself.
bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
bool same_bits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}
bool same_bits(const draw::Transform& a, const draw::Transform& b) {
    return same_bits(a.a, b.a) && same_bits(a.b, b.b) && same_bits(a.c, b.c) && same_bits(a.d, b.d) &&
           same_bits(a.e, b.e) && same_bits(a.f, b.f);
}
bool same_bits(const draw::Rgba& a, const draw::Rgba& b) {
    return same_bits(a.r, b.r) && same_bits(a.g, b.g) && same_bits(a.b, b.b) && same_bits(a.a, b.a);
}
bool same_bits(const draw::Rect& a, const draw::Rect& b) {
    return same_bits(a.x0, b.x0) && same_bits(a.y0, b.y0) && same_bits(a.x1, b.x1) && same_bits(a.y1, b.y1);
}

// Elements have no padding: equal bytes are equal verbs and points. A point a verb does not use
// is compared too; the builders leave those 0.
bool same_path(const draw::Path& a, const draw::Path& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(draw::PathElement)) == 0;
}

bool same_style(const draw::StrokeStyle& a, const draw::StrokeStyle& b) {
    if (!same_bits(a.width, b.width) || a.join != b.join || !same_bits(a.miter_limit, b.miter_limit) ||
        a.start_cap != b.start_cap || a.end_cap != b.end_cap || a.dash_count != b.dash_count ||
        !same_bits(a.dash_offset, b.dash_offset))
        return false;
    // Goes through the whole of dashes, not just the first dash_count entries, so a difference in
    // an entry beyond the count also makes the styles differ.
    for (std::size_t i = 0; i < a.dashes.size(); ++i)
        if (!same_bits(a.dashes[i], b.dashes[i]))
            return false;
    return true;
}

// Visited with the first command; the other is of the same kind.
struct SameAs {
    const draw::DrawCmd& other;

    bool operator()(const draw::FillPath& a) const {
        // get_if gives null for another kind, so the dereference here and in the other overloads
        // relies on same_command having compared the indices.
        const auto& b = *std::get_if<draw::FillPath>(&other);
        // The path comes last because its cost grows with its length, while the fields before it
        // take a few comparisons and often settle the matter.
        return a.rule == b.rule && same_bits(a.colour, b.colour) && same_bits(a.transform, b.transform) &&
               same_path(a.path, b.path);
    }
    bool operator()(const draw::StrokePath& a) const {
        const auto& b = *std::get_if<draw::StrokePath>(&other);
        return same_bits(a.colour, b.colour) && same_style(a.style, b.style) &&
               same_bits(a.transform, b.transform) && same_path(a.path, b.path);
    }
    bool operator()(const draw::PushLayer& a) const {
        const auto& b = *std::get_if<draw::PushLayer>(&other);
        return same_bits(a.alpha, b.alpha) && same_bits(a.transform, b.transform) &&
               same_path(a.clip, b.clip);
    }
    bool operator()(const draw::PopLayer&) const { return true; }
    bool operator()(const draw::GlyphRun& a) const {
        const auto& b = *std::get_if<draw::GlyphRun>(&other);
        const auto id = [](const draw::FontRef& f) { return f.data ? f.data->id : 0; };
        if (id(a.font) != id(b.font) || a.font.face_index != b.font.face_index ||
            !same_bits(a.font_size, b.font_size) || !same_bits(a.stroke_width, b.stroke_width) ||
            !same_bits(a.colour, b.colour) || !same_bits(a.transform, b.transform) ||
            a.glyphs.size() != b.glyphs.size())
            return false;
        // The sizes were found equal above, which keeps the index in range for both runs.
        for (std::size_t i = 0; i < a.glyphs.size(); ++i)
            if (a.glyphs[i].id != b.glyphs[i].id || !same_bits(a.glyphs[i].x, b.glyphs[i].x) ||
                !same_bits(a.glyphs[i].y, b.glyphs[i].y))
                return false;
        return true;
    }
    bool operator()(const draw::Image& a) const {
        const auto& b = *std::get_if<draw::Image>(&other);
        return a.image == b.image && same_bits(a.sampling.opacity, b.sampling.opacity) &&
               a.sampling.x_edge == b.sampling.x_edge && a.sampling.y_edge == b.sampling.y_edge &&
               a.sampling.quality == b.sampling.quality && same_bits(a.source, b.source) &&
               same_bits(a.transform, b.transform);
    }
};

} // namespace

bool same_command(const draw::DrawCmd& a, const draw::DrawCmd& b) {
    // Has to come first: SameAs reads the second command as the first one's kind.
    if (a.index() != b.index())
        return false;
    // Most commands are fills.
    if (const auto* fill = std::get_if<draw::FillPath>(&a))
        return SameAs{b}(*fill);
    return std::visit(SameAs{b}, a);
}

CmdSummary summarise_command(const draw::DrawCmd& command) {
    // Filled in by position, so the order has to follow the fields of CmdSummary; the two boxes
    // have the same type and would swap unnoticed.
    return {draw::draw_cmd_bounds(command), draw::draw_cmd_paint_box(command), is_box_fill(command),
            layer_kind(command)};
}

} // namespace render
