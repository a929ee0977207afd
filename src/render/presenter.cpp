#include "render/presenter.h"

#include "render/rasterise.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace render {
namespace {

bool same_layer_structure(const std::vector<CmdSummary>& a, const std::vector<CmdSummary>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const CmdSummary& x, const CmdSummary& y) { return x.layer == y.layer; });
}

void collect_images(const draw::DisplayList& list, std::vector<draw::SharedImage>& out) {
    out.clear();
    for (const draw::DrawCmd& cmd : list.commands)
        if (const auto* image = std::get_if<draw::Image>(&cmd); image && image->image)
            out.push_back(image->image);
}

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

// Fingerprints every command into the summaries. A command whose bytes equal those of the command
// at its index in the previous frame has that command's fingerprint, which spares hashing it.
void fingerprint_commands(const draw::DisplayList& list, const Presenter::PreviousFrame& previous,
                          FingerprintInputs& inputs, std::vector<CmdSummary>& summaries) {
    const std::size_t count = list.commands.size();
    std::size_t room = 0;
    for (const draw::DrawCmd& cmd : list.commands)
        room += fingerprint_input_bound(cmd);
    if (inputs.bytes.size() < room)
        inputs.bytes.resize(room);
    inputs.ends.resize(count);
    const FingerprintInputs& before = previous.inputs;
    const bool comparable = before.ends.size() == previous.summaries.size();
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const draw::DrawCmd& cmd = list.commands[i];
        const std::size_t size = write_fingerprint_input(cmd, inputs.bytes.data() + at);
        const std::uint8_t* bytes = inputs.bytes.data() + at;
        at += size;
        inputs.ends[i] = at;
        summaries[i].layer = layer_kind(cmd);
        if (comparable && i < before.ends.size()) {
            const std::size_t start = i == 0 ? 0 : before.ends[i - 1];
            if (before.ends[i] - start == size &&
                std::memcmp(before.bytes.data() + start, bytes, size) == 0) {
                summaries[i].fingerprint = previous.summaries[i].fingerprint;
                continue;
            }
        }
        summaries[i].fingerprint = fingerprint_of_input({bytes, size});
    }
}

// Keeps the new summaries and their fingerprint inputs as the window's previous frame; the old
// ones become the scratch of the next present.
void keep_summaries(Presenter& presenter, Presenter::PreviousFrame& frame) {
    std::swap(frame.summaries, presenter.scratch);
    std::swap(frame.inputs, presenter.scratch_inputs);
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
    std::vector<CmdSummary>& summaries = presenter.scratch;
    summaries.resize(commands.commands.size());
    fingerprint_commands(commands, frame, presenter.scratch_inputs, summaries);

    const bool incremental = !frame.pixels.empty() && frame.width == width && frame.height == height &&
                             usable_back_buffer && frame.scale == scale && frame.in_back_buffer &&
                             frame.summaries.size() == summaries.size() &&
                             same_layer_structure(frame.summaries, summaries);

    // A command with the fingerprint of the one before it at its index has the same geometry, so
    // its bounds are taken over rather than computed again. (An image's fingerprint leaves out the
    // corner of its source rectangle, so images are always measured.)
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const draw::DrawCmd& cmd = commands.commands[i];
        const bool same = incremental && summaries[i].fingerprint == frame.summaries[i].fingerprint &&
                          !std::holds_alternative<draw::Image>(cmd);
        summaries[i].bounds = same ? frame.summaries[i].bounds : draw::draw_cmd_bounds(cmd);
        summaries[i].paint = same ? frame.summaries[i].paint : draw::draw_cmd_paint_box(cmd);
        summaries[i].tight = is_box_fill(cmd);
    }

    // What the changed commands can paint, old and new: only these pixels are rendered again; the
    // rest of each dirty tile keeps the previous frame's pixels, which are the same.
    std::vector<DirtyRect> damage;
    bool damage_known = true;
    if (incremental) {
        TileGrid grid = make_tile_grid(width, height);
        for (std::size_t i = 0; i < summaries.size(); ++i) {
            if (summaries[i].fingerprint == frame.summaries[i].fingerprint)
                continue;
            for (const draw::Rect& b : {frame.summaries[i].bounds, summaries[i].bounds})
                mark_tiles(grid, b, scale);
            for (const CmdSummary* s : {&frame.summaries[i], &summaries[i]}) {
                // A box fill paints only the pixels its path's box meets, in any region alike; other
                // commands are measured by their conservative bounds, so that the pixels rendered
                // again around their edges stay those rendered before.
                const draw::Rect& b = s->tight ? s->paint : s->bounds;
                if (std::optional<DirtyRect> d =
                        s->tight ? pixels_of(b, scale, width, height) : damage_of(b, scale, width, height))
                    damage.push_back(*d);
                else if ((b.x1 - b.x0) * (b.y1 - b.y0) != 0)
                    damage_known = false; // not finite: the tiles say what to render
            }
        }
        if (dirty_tile_indices(grid.flags).empty()) {
            keep_summaries(presenter, frame);
            collect_images(commands, frame.images);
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

    keep_summaries(presenter, frame);
    frame.width = width;
    frame.height = height;
    frame.scale = scale;
    frame.in_back_buffer = in_back_buffer;
    collect_images(commands, frame.images);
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
