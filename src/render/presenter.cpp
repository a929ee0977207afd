#include "render/presenter.h"

#include "render/rasterise.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace render {
namespace {

// Renders the rectangle into the kept frame at its place.
void render_rect(const draw::DisplayList& list, const std::vector<draw::Rect>& bounds, double scale,
                 const DirtyRect& r, std::vector<std::uint8_t>& frame, std::uint32_t frame_width) {
    const std::size_t stride = std::size_t(frame_width) * 4;
    std::uint8_t* origin = frame.data() + std::size_t(r.y) * stride + std::size_t(r.x) * 4;
    for (std::int32_t row = 0; row < r.h; ++row)
        std::memset(origin + std::size_t(row) * stride, 0, std::size_t(r.w) * 4);
    render_display_list_argb32(list, std::uint32_t(r.x), std::uint32_t(r.y), std::uint16_t(r.w),
                               std::uint16_t(r.h), scale, bounds, origin, int(stride));
}

// Renders the pass and keeps only its pixels inside the damage: the pass's other pixels are those
// of the previous frame. A command that meets none of the pass's damage rectangles cannot change a
// pixel kept, so it is left out of the render.
void render_damage_in_pass(const draw::DisplayList& list, const std::vector<CmdSummary>& summaries,
                           const std::vector<DirtyRect>& damage, double scale, const DirtyRect& pass,
                           Presenter& presenter, std::vector<std::uint8_t>& frame,
                           std::uint32_t frame_width) {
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
    pixels.assign(pass_stride * std::size_t(pass.h), 0);
    render_display_list_argb32(list, std::uint32_t(pass.x), std::uint32_t(pass.y), std::uint16_t(pass.w),
                               std::uint16_t(pass.h), scale, bounds, pixels.data(), int(pass_stride));
    const std::size_t stride = std::size_t(frame_width) * 4;
    for (const DirtyRect& d : kept)
        for (std::int32_t row = 0; row < d.h; ++row)
            std::memcpy(frame.data() + std::size_t(d.y + row) * stride + std::size_t(d.x) * 4,
                        pixels.data() + std::size_t(d.y - pass.y + row) * pass_stride +
                            std::size_t(d.x - pass.x) * 4,
                        std::size_t(d.w) * 4);
}

void copy_rect(const std::vector<std::uint8_t>& frame, std::span<std::uint8_t> buffer, std::uint32_t width,
               const DirtyRect& r) {
    const std::size_t stride = std::size_t(width) * 4;
    for (std::int32_t row = 0; row < r.h; ++row) {
        const std::size_t at = (std::size_t(r.y) + std::size_t(row)) * stride + std::size_t(r.x) * 4;
        std::memcpy(buffer.data() + at, frame.data() + at, std::size_t(r.w) * 4);
    }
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

    // An entry without pixels stands for a window not presented before.
    Presenter::PreviousFrame& frame = presenter.frames[key];
    const std::size_t count = commands.commands.size();
    bool incremental = !frame.pixels.empty() && frame.width == width && frame.height == height &&
                       usable_back_buffer && frame.scale == scale && frame.in_back_buffer &&
                       frame.commands.size() == count;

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

    if (incremental) {
        if (dirty_tile_indices(grid.flags).empty()) {
            report.kind = FrameKind::Unchanged;
            return report;
        }
        report.kind = FrameKind::Incremental;
        report.rendered = merge_dirty_tiles(grid, width, height);
    } else {
        report.kind = FrameKind::Full;
        frame.pixels.resize(std::size_t(width) * height * 4); // render_rect clears what it renders
        report.rendered = {DirtyRect{0, 0, std::int32_t(width), std::int32_t(height)}};
    }
    // Many small changes are grouped by their tiles, which bounds the grouping's work; the passes of
    // known damage render only the commands that meet it.
    constexpr std::size_t MOST_DAMAGE_RECTS = 64;
    const bool by_damage =
        report.kind == FrameKind::Incremental && damage_known && damage.size() <= MOST_DAMAGE_RECTS;
    // Otherwise a command is replayed in a pass only when its paint box meets the pass: a fill whose
    // path stays outside paints nothing there.
    std::vector<draw::Rect> bounds;
    if (!by_damage) {
        bounds.resize(summaries.size());
        std::transform(summaries.begin(), summaries.end(), bounds.begin(),
                       [](const CmdSummary& s) { return s.paint; });
    }
    const std::vector<DirtyRect> passes = report.kind == FrameKind::Full ? report.rendered
                                          : by_damage ? group_into_passes(damage, PASS_SLACK_PIXELS)
                                                      : group_into_passes(report.rendered, PASS_SLACK_PIXELS);
    for (const DirtyRect& r : passes) {
        if (by_damage)
            render_damage_in_pass(commands, summaries, damage, scale, r, presenter, frame.pixels, width);
        else
            render_rect(commands, bounds, scale, r, frame.pixels, width);
    }
    report.passes = passes.size();

    bool in_back_buffer = false;
    if (on_window_thread) {
        auto entry = presenter.back_buffers.find(key);
        const bool is_new = entry == presenter.back_buffers.end() || entry->second.width != width ||
                            entry->second.height != height || window.decorated;
        const std::span<std::uint8_t> buffer = window.target->back_buffer(int(width), int(height));
        if (buffer.size() < std::size_t(width) * height * 4) {
            // No back buffer: nothing is shown, and the next frame is full.
            presenter.back_buffers.erase(key);
        } else {
            presenter.back_buffers[key] = {width, height};
            const DirtyRect whole{0, 0, std::int32_t(width), std::int32_t(height)};
            if (is_new || report.kind == FrameKind::Full) {
                copy_rect(frame.pixels, buffer, width, whole);
                window.target->invalidate(0, 0, int(width), int(height));
            } else {
                for (const DirtyRect& r : report.rendered) {
                    copy_rect(frame.pixels, buffer, width, r);
                    window.target->invalidate(r.x, r.y, r.w, r.h);
                }
            }
            report.presented = true;
            in_back_buffer = !window.decorated;
        }
    }

    frame.width = width;
    frame.height = height;
    frame.scale = scale;
    frame.in_back_buffer = in_back_buffer;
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
