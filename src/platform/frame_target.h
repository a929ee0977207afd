#pragma once

#include <cstdint>
#include <span>

namespace platform {

// Where the frame presenter puts a window's pixels: a back buffer that the window paints from.
// UI thread only.
class FrameTarget {
  public:
    virtual ~FrameTarget() = default;

    // The back buffer at the given device size: premultiplied BGRA bytes (Cairo's ARGB32 order on
    // little-endian machines), rows top to bottom, stride width × 4. Its contents survive between
    // calls of the same size; a new size gives a buffer of zeros.
    virtual std::span<std::uint8_t> back_buffer(int width, int height) = 0;

    // Marks a rectangle of the back buffer (device pixels) as changed so that the window repaints it.
    virtual void invalidate(int x, int y, int width, int height) = 0;

    // Releases the back buffer; the next back_buffer call starts from zeros.
    virtual void drop_back_buffer() = 0;
};

} // namespace platform
