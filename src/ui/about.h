#pragma once
// The About window's drawing: the animated face on its LED panel, the product's name, version and
// the maker's site as a link.

#include "draw/display_list.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace text {
class FontContext;
}

namespace ui {

inline constexpr double ABOUT_WIDTH = 280;
inline constexpr double ABOUT_CYCLE_MS = 14000;

// The link text's rectangle in the window's logical pixels; empty before the first frame.
struct AboutLink {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    // Within the rectangle grown by 2 on every side (half-open); never while empty.
    bool hit(double x, double y) const {
        return x1 > x0 && x0 - 2 <= x && x < x1 + 2 && y0 - 2 <= y && y < y1 + 2;
    }
    bool operator==(const AboutLink&) const = default;
};

// One cell of the face's 16 × 16 panel.
struct AboutCell {
    bool on = false;
    std::uint32_t rgb = 0;
    double alpha = 0;
    bool operator==(const AboutCell&) const = default;
};
using AboutFace = std::array<AboutCell, 256>; // row × 16 + column

// The cells (row, column) of the left eye of a shape: "closed", "open", or any other name a ring.
std::vector<std::pair<int, int>> about_eye_cells(std::string_view shape);

// The face `now_ms − opened_ms` into its 14-second cycle: surprised, bouncing, winking, blinking in
// changing colours, then asleep in grey with a rising "Z".
AboutFace about_face(double opened_ms, double now_ms);

// The context's thread. The window's inner height: 280 wide and 32 below the last text line.
double about_window_height(text::FontContext& fonts);

// The context's thread. Appends the window's frame to an empty list; returns the link's rectangle.
AboutLink draw_about(draw::DisplayList& list, text::FontContext& fonts, double opened_ms, double now_ms);

} // namespace ui
