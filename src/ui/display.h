#pragma once

#include "draw/display_list.h"
#include "model/overlay_state.h"
#include "square/cells.h"
#include "ui/layout.h"

#include <array>
#include <cstdint>

namespace model {
struct Model;
}
namespace text {
class FontContext;
}

namespace ui {

// The count-in digits 1..4 as seven rows of five characters, '#' lit.
inline constexpr std::array<std::array<const char*, 7>, 4> DIGIT_GLYPHS = {{
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    {"####.", "....#", "....#", ".###.", "....#", "....#", "####."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
}};

// Digit 1..4 → its colour.
inline constexpr std::array<std::uint32_t, 4> COUNT_IN_DIGIT_COLORS = {0xFF5526, 0x9AD63B, 0xFFE42F,
                                                                       0x2261D2};

// The display rows each pad takes in the picture of a dropped take: cymbals at the top, kick and
// snare at the bottom, like a score. Unused entries are −1.
inline constexpr std::array<std::array<int, 2>, 9> TAKE_PICTURE_ROWS = {{
    {13, -1},
    {3, -1},
    {1, -1},
    {5, -1},
    {4, -1},
    {7, -1},
    {14, 15},
    {10, 11},
    {9, -1},
}};

inline constexpr double RECORD_FLASH_MS = 400;
inline constexpr double CONFETTI_MS = 1100;
inline constexpr double TAKE_PICTURE_MS = 1000;
inline constexpr double THEME_BANNER_MS = 1400;
inline constexpr double VOLUME_METER_MS = 900;

// The cells laid over the theme in one frame, built afresh every frame: per cell index
// (row · 16 + column) an optional alpha and colour; a later write replaces an earlier one. With
// `replace` set the theme's cells are dropped and only the overlay shows.
struct DisplayOverlay {
    struct Entry {
        bool present = false;
        double alpha = 0;
        std::uint32_t colour = 0;
    };
    std::array<Entry, square::CELL_COUNT> cells{};
    bool replace = false;

    // Cells outside rows and columns 0..15 are skipped, never wrapped.
    void set(int row, int column, double alpha, std::uint32_t colour);
    void clear() { cells.fill({}); }
};

// UI thread. Compares the record state and the count-in digit with what the last frame saw and
// starts the overlays those changes call for (recording flash, confetti, take picture, digit drop).
void note_overlay_transitions(model::OverlayState& overlay, const model::Model& model, double now_ms);

// UI thread. The overlay of this frame from the Model and the overlay state (no state changes).
DisplayOverlay build_display_overlay(const model::OverlayState& overlay, const model::Model& model,
                                     double now_ms);

// UI thread. The 256 cells the display shows at now_ms: the theme's cells (advancing the square),
// with the transitions noted, the overlay laid over them, and the volume meter over everything.
square::SquareFrame display_cells(model::Model& model, double now_ms);

// UI thread. Appends the display's commands for the layout: a layer clipped to the display (at
// 0.32 opacity when the window is not lit), its background, the 256 cells in index order and the
// theme's name for a moment after a theme change. Updates the Model's overlay state.
void draw_display(draw::DisplayList& list, text::FontContext& fonts, model::Model& model,
                  const WindowLayout& layout, double now_ms);

} // namespace ui
