/*
 * Supplies the cell geometry, sprite grids, rounding and colour arithmetic that the square's
 * drawing code shares. Sprites come from text rows or from point lists, which can be shifted
 * before they are marked on a grid. Positions are worked out in doubles and pass through one
 * saturating conversion to become ints. The functions keep no state, and cells outside the grid
 * are skipped or read as unset.
 */
#include "square/grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace square {

namespace {

int saturate(double value) {
    // NaN must go first: clamp would hand it back unchanged, and converting it or an out-of-range
    // double to int is undefined.
    if (std::isnan(value))
        return 0;
    constexpr double lo = double(std::numeric_limits<int>::min());
    constexpr double hi = double(std::numeric_limits<int>::max());
    return static_cast<int>(std::clamp(value, lo, hi));
}

} // namespace

PadPlace pad_place(int pad_cell) {
    return {(pad_cell % 3) * 5.25 + 2.5, (pad_cell / 3) * 5.25 + 2.5};
}

// Solves the pad's distance formula for |dx| on one row. For a Kick with radius 3 and width 0.5,
// row dy = 0 gives 2.5 to 3.5, widened to 2..4; row dy = 3 lies in the ring's flat side, so it
// gives 0..4.
RingSpan pad_ring_span(int pad, double dy, double radius, double width) {
    // The bounds on |dx| where the distance lies below radius + width (outer) and above
    // radius − width (inner), each as the shape measures distance.
    const double far = radius + width;
    const double near = radius - width;
    const double ady = std::abs(dy);
    double outer = 0;
    double inner = 0;
    switch (pad) {
    case PAD_SHAKER: // 0.62 (|dx| + |dy|)
        outer = far / 0.62 - ady;
        inner = near / 0.62 - ady;
        break;
    case PAD_KICK:
    case PAD_SNARE:
    case PAD_CLAP: // max(|dx|, |dy|)
        outer = ady < far ? far : -1;
        inner = ady > near ? 0 : near;
        break;
    default: { // 0.92 √(dx² + dy²)
        const double outer_sq = (far / 0.92) * (far / 0.92) - ady * ady;
        const double inner_sq = (near / 0.92) * (near / 0.92) - ady * ady;
        outer = outer_sq < 0 ? -1 : std::sqrt(outer_sq);
        // The sign of near is tested by itself because squaring loses it: a ring wider than its
        // radius has no hole.
        inner = near <= 0 || inner_sq <= 0 ? 0 : std::sqrt(inner_sq);
        break;
    }
    }
    if (outer < 0)
        return {};
    // Rounding outward may add cells but never loses one; the diamond's inner bound can be
    // negative and is raised to 0.
    return {std::max(0, saturate(std::floor(inner))), saturate(std::ceil(outer))};
}

bool grid_at(const CellGrid& grid, int row, int column) {
    if (row < 0 || row >= GRID_SIZE || column < 0)
        return false;
    const auto& entries = grid[std::size_t(row)];
    return std::size_t(column) < entries.size() && entries[std::size_t(column)];
}

CellGrid mark_grid_points(const std::vector<GridPoint>& points) {
    CellGrid grid;
    for (auto& row : grid)
        row.assign(GRID_SIZE, false);
    for (const GridPoint& p : points)
        if (p.row < GRID_SIZE && p.column < GRID_SIZE)
            grid[p.row][p.column] = true;
    return grid;
}

CellGrid parse_sprite_rows(const std::array<std::string_view, GRID_SIZE>& rows) {
    CellGrid grid;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (char byte : rows[r]) {
            // Continuation bytes belong to the character before them.
            if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80)
                grid[r].push_back(byte == '#');
        }
    return grid;
}

// Columns count bytes here, unlike in parse_sprite_rows, so the rows should be plain ASCII.
std::vector<GridPoint> points_from_rows(std::initializer_list<std::string_view> rows, int row0, int column0) {
    std::vector<GridPoint> points;
    int row = row0;
    for (std::string_view text : rows) {
        for (std::size_t c = 0; c < text.size(); ++c)
            if (text[c] == '#')
                points.push_back({std::uint32_t(row), std::uint32_t(column0 + int(c))});
        ++row;
    }
    return points;
}

std::vector<GridPoint> shifted_points(const std::vector<GridPoint>& points, int columns, int rows) {
    std::vector<GridPoint> moved;
    moved.reserve(points.size());
    for (const GridPoint& p : points) {
        // Widened to a signed type first, so row 2 moved by −3 becomes −1 and is dropped instead
        // of wrapping round.
        const long long row = (long long)p.row + rows;
        const long long column = (long long)p.column + columns;
        if (row >= 0 && column >= 0)
            moved.push_back({std::uint32_t(row), std::uint32_t(column)});
    }
    return moved;
}

int round_to_int(double value) {
    return saturate(std::round(value));
}

int trunc_to_int(double value) {
    return saturate(std::trunc(value));
}

double positive_mod(double value, double divisor) {
    // fmod keeps the sign of the value: −1 with divisor 4 gives −1, which becomes 3.
    const double m = std::fmod(value, divisor);
    return m < 0 ? m + divisor : m;
}

void set_cell(SquareFrame& frame, int column, int row, std::uint32_t colour, double alpha) {
    if (in_grid(column, row))
        frame[cell_index(column, row)] = SquareCell{true, alpha, colour};
}

std::uint32_t lighten(std::uint32_t colour, double k) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const double c = double((colour >> shift) & 0xFF);
        // With k = 0.5 a channel of 85 becomes 170. The clamp keeps a k outside 0..1 from spilling
        // into the neighbouring channels.
        const int v = std::clamp(round_to_int(c + (255.0 - c) * k), 0, 255);
        out |= std::uint32_t(v) << shift;
    }
    return out;
}

} // namespace square
