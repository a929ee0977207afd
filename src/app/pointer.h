#pragma once
// The pointer on the main window: presses on the click targets of the last frame, pad drags between
// cells, the tempo, volume and edge-handle drags, and the wheel.

#include "app/app.h"

namespace app {

// Pointer travel (Euclidean, logical px) before a pad press becomes a drag.
inline constexpr double PAD_DRAG_START_PX = 6;
// Travel before an export button's press becomes a drag-out; vertical travel before a tempo or
// volume press becomes a drag.
inline constexpr double DRAG_START_PX = 3;
inline constexpr double BPM_DRAG_PX_PER_STEP = 3;
// Vertical travel over the whole volume range 0..1.
inline constexpr double VOLUME_DRAG_PX = 120;
// Edge-handle widths past which the layout switches; between the two nothing changes, so the
// switch does not flicker.
inline constexpr double EDGE_TO_TALL_BELOW = 430;
inline constexpr double EDGE_TO_WIDE_ABOVE = 450;
inline constexpr double PAD_GAP_PX = 8;
inline constexpr double WIDE_PAD_PX = 80;
inline constexpr double TALL_PAD_PX = 96;
inline constexpr std::int32_t MIN_BPM = 60;
inline constexpr std::int32_t MAX_BPM = 200;
inline constexpr double WHEEL_VOLUME_STEP = 0.05;

// UI thread. A button press at `cursor` (left primary, right secondary); also the accessibility
// actions' press at an item's centre.
void handle_pointer_pressed(App& app, bool secondary);
// UI thread. The pointer moved; `cursor` holds the new position.
void handle_pointer_moved(App& app);
// UI thread. The press in progress ends.
void handle_pointer_released(App& app);
// UI thread. A wheel turn over the tempo or the volume; only the sign of the amount counts.
void handle_wheel(App& app, double amount);

// UI thread. Where the pointer is, in logical window pixels. The window gives no pointer query of
// its own; pointer motion and file drags over the window keep `cursor` up to date.
LogicalPoint cursor_position_logical(const App& app);

// The cell a pad dragged by (dx, dy) from `cell` lands in: the cell under the pad's centre,
// clamped to the grid.
std::uint64_t pad_drop_cell(std::uint64_t cell, double dx, double dy, bool wide);

} // namespace app
