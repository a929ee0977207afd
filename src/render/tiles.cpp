#include "render/tiles.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

// Clamped to 0..4294967295, NaN as 0.
std::uint32_t to_device(double v) {
    if (!(v > 0))
        return 0;
    if (v >= 4294967295.0)
        return 4294967295u;
    return std::uint32_t(v);
}

} // namespace

TileGrid make_tile_grid(std::uint32_t width, std::uint32_t height) {
    TileGrid grid;
    grid.columns = (width + TILE_SIZE - 1) / TILE_SIZE;
    grid.rows = (height + TILE_SIZE - 1) / TILE_SIZE;
    grid.flags.assign(std::size_t(grid.columns) * grid.rows, 0);
    return grid;
}

void mark_tiles(TileGrid& grid, const draw::Rect& b, double scale) {
    if ((b.x1 - b.x0) * (b.y1 - b.y0) == 0 || grid.columns == 0 || grid.rows == 0)
        return;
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

} // namespace render
