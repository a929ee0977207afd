#pragma once
// A window's back buffer in memory, so that the benchmarks present frames without a display.

#include "platform/frame_target.h"

#include <cstdint>
#include <span>
#include <vector>

namespace bench_support {

class MemoryTarget : public platform::FrameTarget {
  public:
    std::span<std::uint8_t> back_buffer(int width, int height) override {
        if (width != m_width || height != m_height) {
            m_width = width;
            m_height = height;
            m_pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        }
        return m_pixels;
    }
    void invalidate(int, int, int, int) override {}
    void drop_back_buffer() override {
        m_pixels.clear();
        m_width = m_height = 0;
    }

  private:
    std::vector<std::uint8_t> m_pixels;
    int m_width = 0;
    int m_height = 0;
};

} // namespace bench_support
