#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace video {

inline constexpr std::uint32_t VIDEO_WIDTH = 1080;
inline constexpr std::uint32_t VIDEO_HEIGHT = 1920;
inline constexpr std::size_t NV12_LUMA_BYTES = std::size_t(VIDEO_WIDTH) * VIDEO_HEIGHT;
// The Y plane, then 960 rows of 540 U, V pairs (U first), one pair per 2 × 2 block.
inline constexpr std::size_t NV12_FRAME_BYTES = NV12_LUMA_BYTES * 3 / 2;

// The rasteriser's sRGB channel values mapped to the values the colour conversion uses.
using VideoLut = std::array<std::uint8_t, 256>;

// Any thread. Entry v: linear = sRGB decode of v / 255, then linear ^ 0.5099439061703213 × 255,
// rounded half away from zero and clamped to 0..255.
VideoLut make_video_lut();

// Where red, green and blue sit in a 4-byte pixel.
struct PixelLayout {
    std::uint8_t r = 0;
    std::uint8_t g = 1;
    std::uint8_t b = 2;
};
inline constexpr PixelLayout RGBA_LAYOUT{0, 1, 2};
// The rasteriser's own pixels: ARGB in a native 32-bit word (B, G, R, A in memory on little-endian
// machines).
inline constexpr PixelLayout NATIVE_ARGB32_LAYOUT =
    std::endian::native == std::endian::little ? PixelLayout{2, 1, 0} : PixelLayout{1, 2, 3};

// Any thread. Converts a frame of premultiplied pixels (rows top to bottom, alpha ignored: video
// frames are opaque) into NV12 with the BT.709 limited-range matrix in 16-bit fixed point. `pixels`
// holds width × height × 4 bytes in the given layout and `nv12` width × height × 3 / 2; width and
// height even.
void rgba_to_nv12(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                  const VideoLut& lut, std::span<std::uint8_t> nv12, PixelLayout layout = RGBA_LAYOUT);

// Any thread. The same for a band of `rows` rows (even) that starts at row `first_row` (even) of a
// frame `frame_height` rows high: `pixels` holds just the band, `nv12` the whole frame.
void rgba_band_to_nv12(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t rows,
                       std::uint32_t first_row, std::uint32_t frame_height, const VideoLut& lut,
                       std::span<std::uint8_t> nv12, PixelLayout layout = RGBA_LAYOUT);

} // namespace video
