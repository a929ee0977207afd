#pragma once

#include "draw/geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace ui {

// The colour of everything drawn on a pad (key letter, name, learn prompt, reset button), by pad.
// The pads' fills are square::PAD_COLORS.
inline constexpr std::array<std::uint32_t, 9> PAD_INK_COLORS = {
    0x0E1F14, 0xD23A22, 0xF2F5FF, 0xD23A22, 0x1DA153, 0x0B1A3A, 0xFFF1E8, 0x17260A, 0xD23A22,
};

// The window is always dark.
inline constexpr std::uint32_t WINDOW_BACKGROUND = 0x161616;
inline constexpr std::uint32_t DISPLAY_BACKGROUND = 0x121212;
inline constexpr std::uint32_t BUTTON_FACE = 0x222222;
inline constexpr std::uint32_t BUTTON_FACE_ON = 0xEDEDED; // metronome and pin while on
inline constexpr std::uint32_t BUTTON_INK = 0xA8A8A8;     // labels and icons
inline constexpr std::uint32_t BUTTON_INK_ON = 0x161616;  // icons and labels on a face that is on
inline constexpr std::uint32_t RECORD_RED = 0xFF4D2E;
inline constexpr std::uint32_t VIDEO_PROGRESS_FILL = 0x3A3A3A;
inline constexpr std::uint32_t RING_WHITE = 0xEDEDED; // border ring, grip, drop ring, banner text
inline constexpr std::uint32_t CELL_OFF = 0x1F1F1F;

// The unfocused window shows the display and the pads in grey at this opacity.
inline constexpr double UNLIT_OPACITY = 0.32;

// An alpha as the byte it is drawn with: round(clamp(a, 0, 1) · 255) / 255.
inline float byte_alpha(double a) {
    return float(std::round(std::clamp(a, 0.0, 1.0) * 255.0) / 255.0);
}

// 0xRRGGBB with a byte alpha.
inline draw::Rgba colour(std::uint32_t rgb, double alpha = 1.0) {
    return draw::rgb_hex(rgb, byte_alpha(alpha));
}

// The colour's grey: g · 0x010101 with g = round(0.2126 R + 0.7152 G + 0.0722 B).
inline std::uint32_t grey_of(std::uint32_t rgb) {
    const double r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    const auto luma = std::uint32_t(std::round(0.2126 * r + 0.7152 * g + 0.0722 * b));
    return luma * 0x010101u;
}

// Every channel raised by `amount` and rounded, limited to 0..255.
inline std::uint32_t brighten(std::uint32_t rgb, double amount) {
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const double channel = std::clamp(std::round(double((rgb >> shift) & 0xFF) + amount), 0.0, 255.0);
        out |= std::uint32_t(channel) << shift;
    }
    return out;
}

} // namespace ui
