// The square: the 16 × 16 LED display, its state, its themes and the cells it hands to drawing.
#pragma once

#include "square/cells.h"
#include "square/rng.h"
#include "square/state.h"

namespace square {

// The square never reads a clock: every entry point takes the caller's time in milliseconds.
// UI thread for the window's state; the video export drives a state of its own on its thread.

// A pad (0..8) was played at the given time; strength 0..1 (velocity / 127, or 1 for keys).
void square_on_hit(SquareState& state, int pad, double now_ms, double strength);

// Fills out with the 256 cells of this instant and advances the time-driven parts of the state.
void draw_square(SquareFrame& out, SquareState& state, double now_ms);

// Switches the theme, keeping the ripples, the flourish, the mood and the times.
void set_square_theme(SquareState& state, SquareTheme theme);

} // namespace square
