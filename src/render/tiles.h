#pragma once

#include "draw/geometry.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace render {

// Edge of the square tiles of the damage grid, in device pixels.
inline constexpr std::uint32_t TILE_SIZE = 32;

// One flag per tile, row by row: ⌈width / 32⌉ columns and ⌈height / 32⌉ rows.
struct TileGrid {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::vector<std::uint8_t> flags;
};

// A rectangle of merged dirty tiles, device pixels.
struct DirtyRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;

    bool operator==(const DirtyRect&) const = default;
};

// Any thread. The pixels both rectangles hold; none when they share no pixel.
std::optional<DirtyRect> intersection(const DirtyRect& a, const DirtyRect& b);

// Any thread. A clear grid for a window of width × height device pixels.
TileGrid make_tile_grid(std::uint32_t width, std::uint32_t height);

// Any thread. Marks the tiles under the bounds (logical pixels) at the scale. The tile holding the
// right and bottom edge is included, so a box ending exactly on a tile edge also marks the next
// tile. A box of zero area marks nothing; one with a NaN area does.
void mark_tiles(TileGrid& grid, const draw::Rect& bounds, double scale);

// Any thread. The indices of the flags equal to 1, ascending.
std::vector<std::int32_t> dirty_tile_indices(std::span<const std::uint8_t> flags);

// Any thread. The dirty tiles as rectangles, clipped to the window: each row's maximal runs of
// dirty tiles, a run extending the first earlier rectangle of the same x and width that ends
// where the row begins.
std::vector<DirtyRect> merge_dirty_tiles(const TileGrid& grid, std::uint32_t width, std::uint32_t height);

// Any thread. The device pixels a command with these bounds (logical pixels) can paint at the
// scale, clipped to the window: ⌊x0·scale⌋ up to and including ⌈x1·scale⌉, likewise for y, so
// always inside the tiles mark_tiles marks for the same bounds. None for a box of zero area, or
// one that is not finite (the caller then renders the tiles).
std::optional<DirtyRect> damage_of(const draw::Rect& bounds, double scale, std::uint32_t width,
                                   std::uint32_t height);

// Any thread. The device pixels the box (logical pixels) meets at the scale, clipped to the window:
// ⌊x0·scale⌋ up to but not including ⌈x1·scale⌉, likewise for y. For a command that paints nothing
// outside the box, unlike damage_of's conservative bounds. None as for damage_of.
std::optional<DirtyRect> pixels_of(const draw::Rect& box, double scale, std::uint32_t width,
                                   std::uint32_t height);

// Device pixels of extra area worth rendering to spare one rasteriser pass: a pass costs about as
// much to set up (surface, context, the window's large paths and layers) as this many pixels.
inline constexpr std::int64_t PASS_SLACK_PIXELS = 8 * std::int64_t(TILE_SIZE) * TILE_SIZE;

// Any thread. The rectangles grouped into render passes: two groups become one, their bounding
// box, whenever that box is no larger than their boxes' areas together plus `slack` pixels;
// repeated until no two groups qualify. Every rectangle lies inside a pass.
std::vector<DirtyRect> group_into_passes(std::span<const DirtyRect> rects, std::int64_t slack);

} // namespace render
