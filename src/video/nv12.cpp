/*
 * Turns 4-byte pixels into NV12 with integer arithmetic. Each channel first goes through the
 * lookup table, then every pixel gets a luma byte and every 2 × 2 block one U, V pair. A band
 * writes just its own rows in both planes, so a frame can be put together from separate bands; a
 * whole frame is converted as one band starting at row 0.
 */
#include "video/nv12.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace video {

VideoLut make_video_lut() {
    VideoLut lut{};
    for (int v = 0; v < 256; ++v) {
        const double x = v / 255.0;
        const double linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        // The ends stay fixed, 0 to 0 and 255 to 255, while the middle gets darker: 128 becomes
        // 117.
        const double entry = std::round(std::pow(linear, 0.5099439061703213) * 255.0);
        lut[std::size_t(v)] = std::uint8_t(std::clamp(entry, 0.0, 255.0));
    }
    return lut;
}

namespace {

inline std::int32_t luma(std::int32_t r, std::int32_t g, std::int32_t b) {
    // 32768 is half of 65536, so the shift rounds to nearest. Black gives 16; white gives 219 + 16
    // = 235.
    return ((11966 * r + 40254 * g + 4064 * b + 32768) >> 16) + 16;
}

} // namespace

void rgba_band_to_nv12(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t rows,
                       std::uint32_t first_row, std::uint32_t frame_height, const VideoLut& lut,
                       std::span<std::uint8_t> nv12, PixelLayout layout) {
    // Even rows and widths keep each 2 × 2 block within one band.
    assert(width % 2 == 0 && rows % 2 == 0 && first_row % 2 == 0 && first_row + rows <= frame_height);
    assert(rgba.size() >= std::size_t(width) * rows * 4);
    assert(nv12.size() >= std::size_t(width) * frame_height * 3 / 2);
    const std::size_t luma_bytes = std::size_t(width) * frame_height;
    const std::size_t stride = std::size_t(width) * 4;
    for (std::uint32_t j = 0; j < rows / 2; ++j) {
        const std::uint8_t* top = rgba.data() + std::size_t(2 * j) * stride;
        const std::uint8_t* bottom = top + stride;
        std::uint8_t* y_top = nv12.data() + std::size_t(first_row + 2 * j) * width;
        std::uint8_t* y_bottom = y_top + width;
        // Chroma has half the rows: a band starting at row 240 writes its pairs from chroma row
        // 120.
        std::uint8_t* uv = nv12.data() + luma_bytes + std::size_t(first_row / 2 + j) * width;
        for (std::uint32_t i = 0; i < width / 2; ++i) {
            const std::uint8_t* p[4] = {top + 8 * i, top + 8 * i + 4, bottom + 8 * i, bottom + 8 * i + 4};
            std::uint8_t* y_out[4] = {y_top + 2 * i, y_top + 2 * i + 1, y_bottom + 2 * i,
                                      y_bottom + 2 * i + 1};
            // Sums of four pixels, not averages: the chroma weights are scaled down to a quarter
            // instead, so rounding happens once.
            std::int32_t rs = 0, gs = 0, bs = 0;
            for (int k = 0; k < 4; ++k) {
                const std::int32_t r = lut[p[k][layout.r]], g = lut[p[k][layout.g]], b = lut[p[k][layout.b]];
                *y_out[k] = std::uint8_t(luma(r, g, b));
                rs += r;
                gs += g;
                bs += b;
            }
            // Arithmetic shifts: the quotient is taken towards minus infinity.
            uv[2 * i] = std::uint8_t(((-1649 * rs - 5547 * gs + 7196 * bs + 32768) >> 16) + 128);
            // The weights add up to 0, so any grey gives exactly 128.
            uv[2 * i + 1] = std::uint8_t(((7196 * rs - 6537 * gs - 659 * bs + 32768) >> 16) + 128);
        }
    }
}

void rgba_to_nv12(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                  const VideoLut& lut, std::span<std::uint8_t> nv12, PixelLayout layout) {
    rgba_band_to_nv12(rgba, width, height, 0, height, lut, nv12, layout);
}

} // namespace video
