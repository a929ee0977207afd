#pragma once

#include <array>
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

// Any thread. Converts a frame of premultiplied RGBA pixels (rows top to bottom, alpha ignored:
// video frames are opaque) into NV12 with the BT.709 limited-range matrix in 16-bit fixed point.
// `rgba` holds width × height × 4 bytes and `nv12` width × height × 3 / 2; width and height even.
void rgba_to_nv12(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                  const VideoLut& lut, std::span<std::uint8_t> nv12);

} // namespace video
