#pragma once

#include "square/grid.h"
#include "square/state.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace square {

// Busy streaks and flourishes: the bits of character that sit on top of the themes.

// Tracks the busy streak on a frame, after hit_times was pruned to the last 4000 ms. When the theme
// tires, a long streak that ends may leave the face exhausted for a moment.
void update_busy_streak(SquareState& state, double now_ms, bool tires);

// At the end of a hit (hit_times already holds it): may start a flourish when the mood is Normal
// and none is running.
void maybe_start_flourish(SquareState& state, int pad, double now_ms);

// One cell that a flourish lights.
struct FlourishLight {
    std::uint32_t colour = 0;
    double alpha = 0;
};

// What a running flourish shows in the Ripples frame at one instant.
struct FlourishLook {
    std::optional<CellGrid> face; // replaces the face picture (Smile, Glance)
    double face_alpha = 0;
    bool dropped = false;                                          // the face picture is drawn one row lower
    std::array<std::optional<FlourishLight>, CELL_COUNT> lights{}; // Sparkles and Rockets
};

// Replaces the running flourish by a new one of the kind, drawing its cells from the generator.
void start_flourish(SquareState& state, FlourishKind kind, double now_ms);

// (column, row) offsets of a twinkle.
struct Offset {
    int column;
    int row;
};

// Twinkles of growing size: a single cell, pluses of arm 1 and 2, and a plus with loose tips.
extern const std::array<std::span<const Offset>, 4> SPARKLE_SHAPES;

FlourishLook flourish_look(const SquareState& state, const Flourish& flourish, double now_ms);

// The face shown while the mood is Exhausted in the Ripples theme.
const CellGrid& exhausted_face();

} // namespace square
