#pragma once

#include "square/cells.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace square {

// Pad indices, in pad order.
inline constexpr int PAD_808 = 0;
inline constexpr int PAD_SHAKER = 1;
inline constexpr int PAD_CRASH = 2;
inline constexpr int PAD_HAT = 3;
inline constexpr int PAD_OPEN_HAT = 4;
inline constexpr int PAD_RIM = 5;
inline constexpr int PAD_KICK = 6;
inline constexpr int PAD_SNARE = 7;
inline constexpr int PAD_CLAP = 8;

// The centre of a pad's place on the square: the 3 × 3 pad grid spread over the 16 × 16 cells.
struct PadPlace {
    double column;
    double row;
};
PadPlace pad_place(int pad_cell);

// The distance of a cell (dx, dy from a centre) as the pad's shape measures it: round for most
// pads, a diamond for the Shaker, square for Kick, Snare and Clap.
inline double pad_distance(int pad, double dx, double dy) {
    switch (pad) {
    case PAD_SHAKER:
        return 0.62 * (std::abs(dx) + std::abs(dy));
    case PAD_KICK:
    case PAD_SNARE:
    case PAD_CLAP:
        return std::max(std::abs(dx), std::abs(dy));
    default:
        return 0.92 * std::sqrt(dx * dx + dy * dy);
    }
}

// The least distance the pad's shape measures per row of |dy|: pad_distance(pad, dx, dy) is never
// below pad_row_scale(pad) × |dy|.
inline double pad_row_scale(int pad) {
    switch (pad) {
    case PAD_SHAKER:
        return 0.62;
    case PAD_KICK:
    case PAD_SNARE:
    case PAD_CLAP:
        return 1;
    default:
        return 0.92;
    }
}

// The offsets |dx| from a centre column that can hold cells of a ring around the centre as the
// pad's shape measures it (radius − width < distance < radius + width), on a row dy from the
// centre: every |dx|, whole or not, from low to high, both included (rounding aside). Empty
// (low > high) where the row misses the ring.
struct RingSpan {
    int low = 0;
    int high = -1;
};
RingSpan pad_ring_span(int pad, double dy, double radius, double width);

// A cell of the grid as (row, column); points outside 0..15 are skipped where they are used.
struct GridPoint {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    friend bool operator==(const GridPoint&, const GridPoint&) = default;
};

// Rows of booleans indexed [row][column]. Grids from points are 16 × 16; grids read from text rows
// have one entry per character of each row.
using CellGrid = std::array<std::vector<bool>, GRID_SIZE>;

// True where the grid has an entry at (row, column) and it is set; false outside the grid.
bool grid_at(const CellGrid& grid, int row, int column);

// A 16 × 16 grid with every point whose row and column are both below 16 set; others are skipped.
CellGrid mark_grid_points(const std::vector<GridPoint>& points);

// A grid read from 16 text rows: one entry per character (Unicode scalar), set for "#". Rows are
// neither padded nor cut to 16 entries.
CellGrid parse_sprite_rows(const std::array<std::string_view, GRID_SIZE>& rows);

// Intensities 0..1 by cell index; a cell with a value counts as marked even when the value is 0.
struct CellOverlay {
    std::array<std::optional<double>, CELL_COUNT> cells{};
};

// The points of the "#" characters of text rows whose first character lies at (row0, column0).
std::vector<GridPoint> points_from_rows(std::initializer_list<std::string_view> rows, int row0, int column0);

// The points moved by whole cells; points that leave the grid on the top or left are dropped,
// those that leave it on the bottom or right stay and are skipped when marked.
std::vector<GridPoint> shifted_points(const std::vector<GridPoint>& points, int columns, int rows);

// Rounding as the square uses it: halves away from zero, saturating at the integer limits, NaN 0.
int round_to_int(double value);
// Truncation toward zero with the same saturation.
int trunc_to_int(double value);
// value mod divisor, never negative (divisor > 0).
double positive_mod(double value, double divisor);

inline bool in_grid(int column, int row) {
    return column >= 0 && column < GRID_SIZE && row >= 0 && row < GRID_SIZE;
}
inline std::size_t cell_index(int column, int row) {
    return std::size_t(row) * GRID_SIZE + std::size_t(column);
}

// A bound of a loop over the grid's columns or rows from a whole value: within −1..GRID_SIZE, NaN −1.
inline int grid_bound(double whole) {
    return whole >= 0 ? (whole < GRID_SIZE ? static_cast<int>(whole) : GRID_SIZE) : -1;
}

// Calls visit(column, row) once for each cell of the grid whose distance from
// (centre_column, centre_row), as the pad's shape measures it, lies within width of radius, edges
// included, and for a few cells next to that ring: the caller still measures each cell. Rows go
// from the top; each row's left part, then its right part, left to right. A busy square draws a
// hundred rings a frame, so the cells far from each ring are never measured.
template <class Visit>
void for_ring_cells(int pad, double centre_column, double centre_row, double radius, double width,
                    Visit&& visit) {
    // The ring is widened a little so that cells on its edges, and those rounding could put there,
    // are visited too.
    width += 1.0 / 64;
    // Rows further than this from the centre miss the ring, with a row to spare.
    const double reach = (radius + width) / pad_row_scale(pad) + 1;
    const int top = std::max(grid_bound(std::ceil(centre_row - reach)), 0);
    const int bottom = std::min(grid_bound(std::floor(centre_row + reach)), GRID_SIZE - 1);
    for (int row = top; row <= bottom; ++row) {
        const RingSpan span = pad_ring_span(pad, row - centre_row, radius, width);
        if (span.low > span.high)
            continue;
        const int left0 = std::max(grid_bound(std::ceil(centre_column - span.high)), 0);
        const int left1 = std::min(grid_bound(std::floor(centre_column - span.low)), GRID_SIZE - 1);
        const int right0 = std::max({grid_bound(std::ceil(centre_column + span.low)), left1 + 1, 0});
        const int right1 = std::min(grid_bound(std::floor(centre_column + span.high)), GRID_SIZE - 1);
        for (int column = left0; column <= left1; ++column)
            visit(column, row);
        for (int column = right0; column <= right1; ++column)
            visit(column, row);
    }
}

// Lights the cell at (column, row) when it lies inside the grid; later writes win.
void set_cell(SquareFrame& frame, int column, int row, std::uint32_t colour, double alpha);

// Each channel moved the fraction k of the way to 255, rounded.
std::uint32_t lighten(std::uint32_t colour, double k);

// A frame with every cell unlit.
inline SquareFrame unlit_frame() {
    return SquareFrame{};
}

} // namespace square
