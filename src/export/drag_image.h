#pragma once

#include <cstdint>
#include <vector>

namespace exporting {

inline constexpr int DRAG_IMAGE_SIZE = 32;

// The picture under the pointer while a take file is dragged: 32 × 32 straight RGBA, transparent
// but for a plain grey page (168, 168, 168, opaque) over columns 6 … 25 and rows 2 … 29.
std::vector<std::uint8_t> drag_image_rgba();

} // namespace exporting
