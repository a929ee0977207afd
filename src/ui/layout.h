#pragma once

#include "draw/geometry.h"

#include <cstdint>

namespace model {
struct Model;
}

namespace ui {

// The geometry of the main window at one moment, logical pixels from the window's top-left corner.
// The square display's top-left corner is always at (12, 12).
struct WindowLayout {
    double width = 0;
    double height = 0;
    double display_size = 0; // side of the square display
    double pad_size = 0;     // side of one pad
    double pads_x = 0;       // left edge of the 3 × 3 pad grid
    double pads_y = 0;       // top edge of the pad grid
    double bar_y = 0;        // top edge of the bottom bar
    bool wide = false;       // the layout the window is in or switching to

    bool operator==(const WindowLayout&) const = default;
};

inline constexpr WindowLayout TALL_LAYOUT{328, 684, 304, 96, 12, 328, 644, false};
inline constexpr WindowLayout WIDE_LAYOUT{548, 320, 256, 80, 280, 12, 280, true};

inline constexpr double DISPLAY_ORIGIN = 12;
inline constexpr double PAD_GAP = 8;
inline constexpr double BAR_HEIGHT = 28;
// How long a layout switch and a pad glide take.
inline constexpr double LAYOUT_TRANSITION_MS = 280;

// A cubic Bézier timing curve from (0, 0) to (1, 1) with the control points (x1, y1), (x2, y2).
struct EaseCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;
};

inline constexpr EaseCurve LAYOUT_EASE{0.2, 0.8, 0.2, 1}; // layout switch, pad glide
inline constexpr EaseCurve PRESS_EASE{0, 0, 0.58, 1};     // pad press, count-in pulse

// Any thread. The curve's value at time t: the curve parameter is found by 30 bisection steps on
// its x, then y is taken there. 0 for t ≤ 0 (and NaN), 1 for t ≥ 1.
double cubic_bezier_ease(const EaseCurve& curve, double t);

// Any thread. The layout for `wide` at `now_ms`. previous_layout is the layout switched away from
// (0 tall, 1 wide, anything else none); during the 280 ms after layout_switch_ms every size moves
// from it toward the target, eased, so window, display, pads and bar move together.
WindowLayout compute_layout(bool wide, std::uint8_t previous_layout, double layout_switch_ms, double now_ms);

// UI thread. The same from the Model's `wide`, `previous_layout` and `layout_switch_ms`.
WindowLayout compute_layout(const model::Model& model, double now_ms);

// True while a layout switch animates at now_ms.
bool layout_switching(std::uint8_t previous_layout, double layout_switch_ms, double now_ms);

// Distance from one pad's left edge to the next one's.
constexpr double pad_pitch(const WindowLayout& layout) {
    return layout.pad_size + PAD_GAP;
}

// Top-left corner of grid cell 0..8 (column cell mod 3, row cell div 3) relative to the grid's origin.
constexpr draw::Point cell_offset(const WindowLayout& layout, std::uint64_t cell) {
    return {pad_pitch(layout) * double(cell % 3), pad_pitch(layout) * double(cell / 3)};
}

} // namespace ui
