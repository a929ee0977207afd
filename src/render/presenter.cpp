#include "render/presenter.h"

#include "render/rasterise.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace render {
namespace {

// Where a frame is rendered: the whole canvas, premultiplied B, G, R, A, rows width × 4 bytes apart.
struct Canvas {
    std::uint8_t* pixels;
    std::uint32_t width;

    std::size_t stride() const { return std::size_t(width) * 4; }
    std::uint8_t* at(std::int32_t x, std::int32_t y) const {
        return pixels + std::size_t(y) * stride() + std::size_t(x) * 4;
    }
};

// Renders the rectangle into the canvas at its place.
void render_rect(const draw::DisplayList& list, const std::vector<draw::Rect>& bounds, double scale,
                 const DirtyRect& r, const Canvas& canvas) {
    // The canvas holds the previous frame there; the rasteriser clears what no command covers.
    render_display_list_argb32(list, std::uint32_t(r.x), std::uint32_t(r.y), std::uint16_t(r.w),
                               std::uint16_t(r.h), scale, bounds, canvas.at(r.x, r.y), int(canvas.stride()),
                               RegionStart::Any);
}

// Renders the pass and puts only its pixels inside the damage into the canvas, whose other pixels
// are those of the previous frame. A command that meets none of the pass's damage rectangles
// cannot change a pixel put there, so it is left out of the render.
void render_damage_in_pass(const draw::DisplayList& list, const std::vector<CmdSummary>& summaries,
                           const std::vector<DirtyRect>& damage, double scale, const DirtyRect& pass,
                           Presenter& presenter, const Canvas& canvas) {
    std::vector<DirtyRect>& kept = presenter.pass_damage;
    kept.clear();
    for (const DirtyRect& d : damage)
        if (const std::optional<DirtyRect> part = intersection(d, pass))
            kept.push_back(*part);
    if (kept.empty())
        return;
    std::vector<draw::Rect>& bounds = presenter.pass_bounds;
    bounds.resize(summaries.size());
    select_for_damage(summaries, kept, scale, bounds);

    std::vector<std::uint8_t>& pixels = presenter.pass_pixels;
    const std::size_t pass_stride = std::size_t(pass.w) * 4;
    pixels.resize(pass_stride * std::size_t(pass.h));
    render_display_list_argb32(list, std::uint32_t(pass.x), std::uint32_t(pass.y), std::uint16_t(pass.w),
                               std::uint16_t(pass.h), scale, bounds, pixels.data(), int(pass_stride),
                               RegionStart::Any);
    for (const DirtyRect& d : kept)
        for (std::int32_t row = 0; row < d.h; ++row)
            std::memcpy(canvas.at(d.x, d.y + row),
                        pixels.data() + std::size_t(d.y - pass.y + row) * pass_stride +
                            std::size_t(d.x - pass.x) * 4,
                        std::size_t(d.w) * 4);
}

// What a changed command can paint, before and after, as tiles to present and as damage: the
// pixels rendered again. A box fill paints only the pixels its path's box meets, in any region
// alike; other commands are measured by their conservative bounds, so that the pixels rendered
// again around their edges stay those rendered before. Returns false when a box is not finite:
// then the tiles say what to render.
bool mark_change(const CmdSummary& before, const CmdSummary& after, double scale, std::uint32_t width,
                 std::uint32_t height, TileGrid& grid, std::vector<DirtyRect>& damage) {
    mark_tiles(grid, before.bounds, scale);
    mark_tiles(grid, after.bounds, scale);
    bool known = true;
    for (const CmdSummary* s : {&before, &after}) {
        const draw::Rect& b = s->tight ? s->paint : s->bounds;
        if (std::optional<DirtyRect> d =
                s->tight ? pixels_of(b, scale, width, height) : damage_of(b, scale, width, height)) {
            if (damage.empty() || damage.back() != *d) // a command recoloured in place
                damage.push_back(*d);
        } else if ((b.x1 - b.x0) * (b.y1 - b.y0) != 0) {
            known = false;
        }
    }
    return known;
}

} // namespace

PresentReport present_frame(Presenter& presenter, const PresentWindow& window,
                            const draw::DisplayList& commands, double zoom) {
    PresentReport report;
    const double scale = window.scale_factor * zoom;
    const std::uint32_t width = window.width, height = window.height;
    // The rasteriser takes regions of up to 65535 pixels a side; no window is larger.
    constexpr std::uint32_t MAX_SIDE = std::numeric_limits<std::uint16_t>::max();
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE || !window.target)
        return report;

    const platform::FrameTarget* key = window.target;
    const bool on_window_thread = window.thread == std::this_thread::get_id();
    const bool usable_back_buffer =
        !window.decorated && on_window_thread && presenter.back_buffers.contains(key);

    // A new entry stands for a window not presented before.
    Presenter::PreviousFrame& frame = presenter.frames[key];
    const std::size_t count = commands.commands.size();
    bool incremental = frame.in_back_buffer && frame.width == width && frame.height == height &&
                       usable_back_buffer && frame.scale == scale && frame.commands.size() == count;

    // Each command is compared with the one at its index in the previous frame; a changed one is
    // measured and kept in its place. A change of layer structure renders the whole frame.
    std::vector<draw::DrawCmd>& kept = frame.commands;
    std::vector<CmdSummary>& summaries = frame.summaries;
    if (kept.size() > count) {
        kept.resize(count);
        summaries.resize(count);
    }
    TileGrid grid = incremental ? make_tile_grid(width, height) : TileGrid{};
    std::vector<DirtyRect>& damage = presenter.damage;
    damage.clear();
    bool damage_known = true;
    for (std::size_t i = 0; i < count; ++i) {
        const draw::DrawCmd& cmd = commands.commands[i];
        if (i == kept.size()) {
            kept.push_back(cmd);
            summaries.push_back(summarise_command(cmd));
            continue;
        }
        if (same_command(cmd, kept[i]))
            continue;
        const CmdSummary now = summarise_command(cmd);
        if (incremental && now.layer != summaries[i].layer)
            incremental = false;
        if (incremental && !mark_change(summaries[i], now, scale, width, height, grid, damage))
            damage_known = false;
        kept[i] = cmd;
        summaries[i] = now;
    }

    if (incremental && dirty_tile_indices(grid.flags).empty()) {
        report.kind = FrameKind::Unchanged;
        return report;
    }

    // The frame is rendered straight into the window's back buffer, which holds the previous frame
    // between presents; without one (another thread's present, or none to be had) it is rendered
    // whole into the presenter's own pixels and not shown.
    const std::size_t size = std::size_t(width) * height * 4;
    std::span<std::uint8_t> buffer;
    if (on_window_thread) {
        buffer = window.target->back_buffer(int(width), int(height));
        if (buffer.size() >= size) {
            presenter.back_buffers[key] = {width, height};
        } else {
            buffer = {};
            presenter.back_buffers.erase(key); // nothing is shown, and the next frame is full
        }
    }
    if (buffer.empty()) {
        incremental = false;
        frame.pixels.resize(size);
    } else {
        std::vector<std::uint8_t>().swap(frame.pixels);
    }
    const Canvas canvas{buffer.empty() ? frame.pixels.data() : buffer.data(), width};

    if (incremental) {
        report.kind = FrameKind::Incremental;
        report.rendered = merge_dirty_tiles(grid, width, height);
    } else {
        report.kind = FrameKind::Full;
        report.rendered = {DirtyRect{0, 0, std::int32_t(width), std::int32_t(height)}};
    }
    // Many small changes are grouped by their tiles, which bounds the grouping's work; the passes of
    // known damage render only the commands that meet it.
    constexpr std::size_t MOST_DAMAGE_RECTS = 64;
    const bool by_damage = incremental && damage_known && damage.size() <= MOST_DAMAGE_RECTS;
    // Otherwise a command is replayed in a pass only when its paint box meets the pass: a fill whose
    // path stays outside paints nothing there.
    std::vector<draw::Rect> bounds;
    if (!by_damage) {
        bounds.resize(summaries.size());
        std::transform(summaries.begin(), summaries.end(), bounds.begin(),
                       [](const CmdSummary& s) { return s.paint; });
    }
    const std::vector<DirtyRect> passes = !incremental ? report.rendered
                                          : by_damage  ? group_into_passes(damage, PASS_SLACK_PIXELS)
                                                      : group_into_passes(report.rendered, PASS_SLACK_PIXELS);
    for (const DirtyRect& r : passes) {
        if (by_damage)
            render_damage_in_pass(commands, summaries, damage, scale, r, presenter, canvas);
        else
            render_rect(commands, bounds, scale, r, canvas);
    }
    report.passes = passes.size();

    if (!buffer.empty()) {
        for (const DirtyRect& r : report.rendered)
            window.target->invalidate(r.x, r.y, r.w, r.h);
        report.presented = true;
    }
    frame.width = width;
    frame.height = height;
    frame.scale = scale;
    frame.in_back_buffer = !buffer.empty() && !window.decorated;
    return report;
}

void drop_window_backbuffer(Presenter& presenter, const PresentWindow& window) {
    if (!window.target || window.thread != std::this_thread::get_id())
        return;
    presenter.frames.erase(window.target);
    if (presenter.back_buffers.erase(window.target) > 0)
        window.target->drop_back_buffer();
}

} // namespace render
