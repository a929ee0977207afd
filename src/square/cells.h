#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace square {

inline constexpr int GRID_SIZE = 16;
inline constexpr std::size_t CELL_COUNT = 256;
inline constexpr int PAD_COUNT = 9;

// One cell of a frame as handed to drawing. An unlit cell is dark; its alpha and colour mean nothing.
struct SquareCell {
    bool lit = false;
    double alpha = 0.0;       // brightness of a lit cell, 0..1
    std::uint32_t colour = 0; // 0xRRGGBB
};

// One frame of the square: exactly 256 cells in the order row × 16 + column.
using SquareFrame = std::array<SquareCell, CELL_COUNT>;

// The pad colours by pad index, 0xRRGGBB; the pads in the window use the same table.
inline constexpr std::array<std::uint32_t, PAD_COUNT> PAD_COLORS = {
    0x2A8650, 0xF4B1C4, 0x2261D2, 0xFFE42F, 0xEDEBE3, 0x5590EE, 0xFF5526, 0x9AD63B, 0xF9ECCF,
};

// Fixed greys of the square.
inline constexpr std::uint32_t FACE_GREY = 0xA8A8A8;   // the face before any hit
inline constexpr std::uint32_t SLEEP_GREY = 0x8A8A8A;  // the sleeping face and its Z letters
inline constexpr std::uint32_t EYE_BLACK = 0x141414;   // eye cells of sprites
inline constexpr std::uint32_t GROUND_GREY = 0x4A4A4A; // ground and stands

// The eight themes, in menu and settings order.
enum class SquareTheme : std::uint8_t {
    Ripples,
    Face,
    Runner,
    Fireworks,
    Stars,
    Fighters,
    Drummer,
    Aquarium
};
inline constexpr int THEME_COUNT = 8;
inline constexpr std::array<std::string_view, THEME_COUNT> THEME_NAMES = {
    "Ripples", "Face", "Runner", "Fireworks", "Stars", "Fighters", "Drummer", "Aquarium",
};

// The theme's name as stored in the settings and shown in the menu.
std::string_view theme_name(SquareTheme theme);

// The theme with exactly this name (case matters), if any.
std::optional<SquareTheme> theme_from_name(std::string_view name);

} // namespace square
