#include "render/box_fill.h"

#include <algorithm>

namespace render {
namespace {

constexpr std::int32_t ONE = 256; // a pixel in fixed point

// Rows [y, y + h) of the box with the row coverage `c` (0..256): the partial pixels at either end
// and the whole ones between.
void fill_rows(const PixelTarget& target, const FixedBox& box, int y, int h, std::int32_t c,
               std::uint32_t colour, Blend blend) {
    const int x1 = box.x0 >> 8, x2 = box.x1 >> 8;
    const std::int32_t left_frac = box.x0 & (ONE - 1), right_frac = box.x1 & (ONE - 1);
    // The coverage of the first pixel, the whole ones and the last, and where the whole ones lie.
    std::uint32_t first = 0, middle = 0, last = 0;
    int from = x1, to = x1;
    if (x2 > x1) {
        if (left_frac != 0) {
            first = std::uint32_t(c * (ONE - left_frac) >> 8);
            ++from;
        }
        to = x2;
        middle = std::uint32_t(c - (c >> 8));
        if (right_frac != 0)
            last = std::uint32_t(c * right_frac >> 8);
    } else {
        first = std::uint32_t(c * (box.x1 - box.x0) >> 8);
        from = to = x1 + 1;
    }
    const bool solid = middle == 255 && blend == Blend::Lerp;
    for (int row = y; row < y + h; ++row) {
        std::uint32_t* pixels = target.pixels + std::ptrdiff_t(row) * target.stride;
        if (first != 0)
            pixels[x1] = blend_pixel(blend, colour, first, pixels[x1]);
        if (solid)
            fill_pixels(pixels + from, to - from, colour);
        else if (to > from)
            blend_run(pixels + from, to - from, middle, colour, blend);
        if (last != 0)
            pixels[x2] = blend_pixel(blend, colour, last, pixels[x2]);
    }
}

} // namespace

void fill_box(const PixelTarget& target, FixedBox box, std::uint32_t colour, Blend blend) {
    box.x0 = std::max(box.x0, 0);
    box.y0 = std::max(box.y0, 0);
    box.x1 = std::min(box.x1, target.width * ONE);
    box.y1 = std::min(box.y1, target.height * ONE);
    if (box.x0 >= box.x1 || box.y0 >= box.y1)
        return;
    int y1 = box.y0 >> 8;
    const int y2 = box.y1 >> 8;
    const std::int32_t top_frac = box.y0 & (ONE - 1), bottom_frac = box.y1 & (ONE - 1);
    if (y2 > y1) {
        if (top_frac != 0) {
            fill_rows(target, box, y1, 1, ONE - top_frac, colour, blend);
            ++y1;
        }
        if (y2 > y1)
            fill_rows(target, box, y1, y2 - y1, ONE, colour, blend);
        if (bottom_frac != 0)
            fill_rows(target, box, y2, 1, bottom_frac, colour, blend);
    } else {
        fill_rows(target, box, y1, 1, box.y1 - box.y0, colour, blend);
    }
}

} // namespace render
