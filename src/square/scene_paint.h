#pragma once

#include "square/cells.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace square {

// The last hit time and strength of every pad, as the scenes keep them. A pad never hit has no
// strength and a last hit far in the past.
inline constexpr double NEVER_MS = -9e9;
using PadTimes = std::array<double, PAD_COUNT>;
using PadStrengths = std::array<std::optional<double>, PAD_COUNT>;
inline constexpr PadTimes never_hit() {
    PadTimes times{};
    times.fill(NEVER_MS);
    return times;
}

// How brightly a pad's piece glows length_ms after its last hit: 1 at the hit falling to 0,
// scaled by the strength of that hit when one is known.
double pad_glow(double now_ms, const PadTimes& last_hit, const PadStrengths& strength, int pad,
                double length_ms);

// Paints text rows onto the frame: row n lands on row floor(n + row_offset + 0.5), character j on
// column floor(j + column_offset + 0.5), or counted from the row's end when mirrored. "#" paints
// the colour at level, "+" at 0.55 × level (each only when above 0.02, capped at 1), "e" an eye
// cell; any other character paints nothing. Cells outside the grid are skipped.
void paint_sprite_rows(SquareFrame& cells, std::span<const std::string_view> rows, double row_offset,
                       double column_offset, std::uint32_t colour, double level, bool mirrored);

// Rounding of the scenes' positions: floor(x + 0.5), saturating like the other roundings.
int round_half_up(double value);

} // namespace square
