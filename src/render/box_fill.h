// Fills of axis-aligned boxes written straight into the pixels, with the coverage the rasteriser's
// box path gives them.
#pragma once

#include "render/pixel_ops.h"

#include <bit>
#include <cstdint>

namespace render {

// The pixels one replay draws on: the region's surface or a layer's group.
struct PixelTarget {
    std::uint32_t* pixels = nullptr; // the top-left pixel
    int stride = 0;                  // pixels from one row to the next
    int width = 0;
    int height = 0;
    int canvas_x = 0; // the canvas pixel at the top-left
    int canvas_y = 0;
};

// A device coordinate as the rasteriser keeps it: 24.8 fixed point, rounded to the nearest 1/256
// (ties to even). Only for |v| well below 2^23.
inline std::int32_t to_fixed(double v) {
    return std::int32_t(std::uint32_t(std::bit_cast<std::uint64_t>(v + 26388279066624.0)));
}

// A box in target pixels, 24.8 fixed point: from (x0, y0) to (x1, y1), x0 ≤ x1 and y0 ≤ y1.
struct FixedBox {
    std::int32_t x0, y0, x1, y1;
};

// Any thread. Paints the box with the colour: each pixel gets the area of it the box covers, in
// 1/256ths of a pixel a side, as the rasteriser's box path computes it, and is blended by `blend`.
void fill_box(const PixelTarget& target, FixedBox box, std::uint32_t colour, Blend blend);

} // namespace render
