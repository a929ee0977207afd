/*
 * Turns changed areas in logical pixels into device rectangles to render. One path marks tiles in
 * a grid and merges the marked ones into rectangles; the other converts a box straight to pixels
 * with damage_of or pixels_of. group_into_passes then trades extra area for fewer passes.
 * Rectangles are half-open, holding x up to but not including x + w, and nothing is kept between
 * calls beyond the caller's grid.
 */
#include "render/tiles.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

// Clamped to 0..4294967295, NaN as 0.
std::uint32_t to_device(double v) {
    // Written as a negation so that NaN lands here too. Converting a double outside the target's
    // range is undefined, hence both limits before the cast.
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return std::uint32_t(v);
}

} // namespace

std::optional<DirtyRect> intersection(const DirtyRect& a, const DirtyRect& b) {
    const std::int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const std::int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that only share an edge end here: 0 to 32 and 32 to 64 give x0 = x1 = 32.
    if (x1 <= x0 || y1 <= y0)
        return std::nullopt;
    return DirtyRect{x0, y0, x1 - x0, y1 - y0};
}

TileGrid make_tile_grid(std::uint32_t width, std::uint32_t height) {
    TileGrid grid;
    // Rounds up, so a partial tile at the edge gets its own column: a width of 100 gives 131 / 32
    // = 4.
    grid.columns = (width + TILE_SIZE - 1) / TILE_SIZE;
    grid.rows = (height + TILE_SIZE - 1) / TILE_SIZE;
    grid.flags.assign(std::size_t(grid.columns) * grid.rows, 0);
    return grid;
}

void mark_tiles(TileGrid& grid, const draw::Rect& b, double scale) {
    // Without the grid test, columns - 1 below would wrap round for an empty grid.
    if ((b.x1 - b.x0) * (b.y1 - b.y0) == 0 || grid.columns == 0 || grid.rows == 0)
        return;
    // Not limited to the grid: a box right of the window gets c0 above c1, and the loop does not
    // run. At scale 2, x from 10 to 20 becomes 20 to 40 and marks columns 0 and 1.
    const std::uint32_t c0 = to_device(std::floor(b.x0 * scale)) / TILE_SIZE;
    const std::uint32_t r0 = to_device(std::floor(b.y0 * scale)) / TILE_SIZE;
    const std::uint32_t c1 = std::min(to_device(std::ceil(b.x1 * scale)) / TILE_SIZE, grid.columns - 1);
    const std::uint32_t r1 = std::min(to_device(std::ceil(b.y1 * scale)) / TILE_SIZE, grid.rows - 1);
    for (std::uint32_t r = r0; r <= r1; ++r)
        for (std::uint32_t c = c0; c <= c1; ++c)
            grid.flags[std::size_t(r) * grid.columns + c] = 1;
}

std::vector<std::int32_t> dirty_tile_indices(std::span<const std::uint8_t> flags) {
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == 1)
            out.push_back(std::int32_t(i));
    return out;
}

std::vector<DirtyRect> merge_dirty_tiles(const TileGrid& grid, std::uint32_t width, std::uint32_t height) {
    std::vector<DirtyRect> rects;
    for (std::uint32_t r = 0; r < grid.rows; ++r) {
        // The width and height must be those the grid was made with, as the last column and row
        // are cut to them.
        const auto y = std::int32_t(TILE_SIZE * r);
        const auto y_end = std::int32_t(std::min(TILE_SIZE * (r + 1), height));
        const std::uint8_t* row = grid.flags.data() + std::size_t(r) * grid.columns;
        for (std::uint32_t c = 0; c < grid.columns;) {
            if (row[c] != 1) {
                ++c;
                continue;
            }
            const std::uint32_t c0 = c;
            while (c < grid.columns && row[c] == 1)
                ++c;
            // In a window 100 wide, a run of columns 1 and 2 gives x = 32 and w = 96 - 32 = 64,
            // while column 3 alone gives x = 96 and w = 4.
            const auto x = std::int32_t(TILE_SIZE * c0);
            const std::int32_t w = std::int32_t(std::min(TILE_SIZE * c, width)) - x;
            auto above = std::find_if(rects.begin(), rects.end(), [&](const DirtyRect& d) {
                return d.x == x && d.w == w && d.y + d.h == y;
            });
            if (above != rects.end())
                above->h = y_end - above->y;
            else
                rects.push_back({x, y, w, y_end - y});
        }
    }
    return rects;
}

namespace {

std::int64_t area(const DirtyRect& r) {
    // Widened before multiplying, as the product of two 32-bit sides can exceed 32 bits.
    return std::int64_t(r.w) * r.h;
}

DirtyRect bounding_box(const DirtyRect& a, const DirtyRect& b) {
    const std::int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const std::int32_t x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

// The device pixels the bounds touch, grown by `margin` on the right and bottom, clipped to the
// surface; none for empty or non-finite bounds.
std::optional<DirtyRect> device_pixels(const draw::Rect& b, double scale, std::uint32_t width,
                                       std::uint32_t height, double margin) {
    const double x0 = std::floor(b.x0 * scale), y0 = std::floor(b.y0 * scale);
    const double x1 = std::ceil(b.x1 * scale) + margin, y1 = std::ceil(b.y1 * scale) + margin;
    // Has to precede the clamping, which would let a NaN through to the integer cast.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        (b.x1 - b.x0) * (b.y1 - b.y0) == 0)
        return std::nullopt;
    const auto clamp = [](double v, std::uint32_t limit) {
        return std::int32_t(std::clamp(v, 0.0, double(limit)));
    };
    const std::int32_t left = clamp(x0, width), top = clamp(y0, height);
    const std::int32_t right = clamp(x1, width), bottom = clamp(y1, height);
    // A box wholly off the surface yields a rectangle of zero width or height rather than none;
    // group_into_passes drops those.
    return DirtyRect{left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

} // namespace

std::optional<DirtyRect> damage_of(const draw::Rect& b, double scale, std::uint32_t width,
                                   std::uint32_t height) {
    // The margin of 1 takes in the pixel at the rounded-up edge: 10.2 to 20.5 at scale 1.5 gives
    // 15 to 32 here, but 15 to 31 in pixels_of.
    return device_pixels(b, scale, width, height, 1);
}

std::optional<DirtyRect> pixels_of(const draw::Rect& b, double scale, std::uint32_t width,
                                   std::uint32_t height) {
    return device_pixels(b, scale, width, height, 0);
}

std::vector<DirtyRect> group_into_passes(std::span<const DirtyRect> rects, std::int64_t slack) {
    std::vector<DirtyRect> passes;
    passes.reserve(rects.size());
    for (const DirtyRect& r : rects)
        if (r.w > 0 && r.h > 0)
            passes.push_back(r);
    // Repeats because a pass grown late may now suit an earlier one that refused it. Each merge
    // removes a pass, so this ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < passes.size(); ++i)
            for (std::size_t j = i + 1; j < passes.size();) {
                const DirtyRect box = bounding_box(passes[i], passes[j]);
                // Against the boxes' own areas, so that a box already grown pays for its growth.
                if (area(box) <= area(passes[i]) + area(passes[j]) + slack) {
                    passes[i] = box;
                    passes.erase(passes.begin() + std::ptrdiff_t(j));
                    merged = true;
                    j = i + 1; // the grown box may now take rectangles it passed over
                } else {
                    ++j;
                }
            }
    }
    return passes;
}

} // namespace render
