/*
 * Checks the grid helpers in two ways. Point marking, sprite parsing, rounding and lightening are
 * held to fixed expected values at their edges. The two ring helpers are compared with a
 * brute-force pass that measures pad_distance for each cell or offset in range, over thousands of
 * seeded random rings for each pad. Both ring tests look for missed cells, so a helper that covers
 * too much still passes unless it repeats a cell or leaves the grid.
 */
#include "square/grid.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

using namespace square;

TEST(SquareGrid, PointsOutsideTheGridAreSkipped) {
    const CellGrid empty = mark_grid_points({});
    EXPECT_EQ(mark_grid_points({{3, 16}, {16, 3}}), empty);

    // 15 is the last index on an axis and 16 the first one outside, so this pair pins the exact
    // edge.
    const CellGrid one = mark_grid_points({{3, 15}, {3, 16}});
    EXPECT_TRUE(grid_at(one, 3, 15));
    EXPECT_FALSE(grid_at(one, 3, 16));
}

TEST(SquareGrid, SpriteRowsKeepTheirLengthAndCountCharacters) {
    // The braces make the unset rows empty views, which is why row 3 must parse to an empty row
    // and not to sixteen unlit cells.
    std::array<std::string_view, 16> rows{};
    rows[0] = "#..............";       // 15 characters
    rows[1] = "\u00b7#\u00b7#";        // multi-byte dots count as one entry each
    rows[2] = "################....."; // longer than the grid: not cut
    const CellGrid grid = parse_sprite_rows(rows);
    EXPECT_EQ(grid[0].size(), 15u);
    ASSERT_EQ(grid[1].size(), 4u);
    EXPECT_EQ(grid[1], (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(grid[2].size(), 21u);
    EXPECT_TRUE(grid[3].empty());
}

TEST(SquareGrid, RoundingAndLightening) {
    // Halves go away from zero on both sides. Values beyond int stop at its limit and NaN becomes
    // 0.
    EXPECT_EQ(round_to_int(2.5), 3);
    EXPECT_EQ(round_to_int(-2.5), -3);
    EXPECT_EQ(round_to_int(1e300), std::numeric_limits<int>::max());
    EXPECT_EQ(round_to_int(std::nan("")), 0);
    EXPECT_EQ(trunc_to_int(-1.9), -1);
    EXPECT_EQ(lighten(0x000000, 0.5), 0x808080u); // 127.5 rounds up
    EXPECT_EQ(lighten(0xFF5526, 0), 0xFF5526u);
    EXPECT_EQ(lighten(0xFF5526, 1), 0xFFFFFFu);
}

TEST(SquareGrid, ARingSpanHoldsEveryColumnOfTheRingOnItsRow) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> dy(-12, 12), radius(0, 6), width(0.3, 1);
    for (int pad = 0; pad < PAD_COUNT; ++pad)
        for (int trial = 0; trial < 2000; ++trial) {
            // One trial in ten uses a whole dy, so that offsets falling exactly on whole cells are
            // tried too.
            const double y = trial % 10 == 0 ? std::round(dy(random)) : dy(random);
            const double r = radius(random), w = width(random);
            const RingSpan span = pad_ring_span(pad, y, r, w);
            for (int dx = -24; dx <= 24; ++dx)
                if (std::abs(pad_distance(pad, dx, y) - r) < w) {
                    // The span bounds the absolute offset, so one low..high pair covers the
                    // columns left and right of the centre.
                    ASSERT_TRUE(std::abs(dx) >= span.low && std::abs(dx) <= span.high)
                        << "pad " << pad << ", dy " << y << ", radius " << r << ", width " << w << ", dx "
                        << dx << ": span " << span.low << ".." << span.high;
                }
        }
}

TEST(SquareGrid, RingCellsVisitEveryCellOfTheRingOnce) {
    // Centres anywhere on or off the grid, whole or not; rings as thin as a ripple's and discs
    // (radius 0) as wide as a filling one. Cells exactly on an edge count as on the ring.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> place(-6, 22), radius(0, 14), width(0.3, 1.6);
    for (int pad = 0; pad < PAD_COUNT; ++pad)
        for (int trial = 0; trial < 1500; ++trial) {
            const bool whole = trial % 4 == 0;
            const double cx = whole ? std::round(place(random)) : place(random);
            const double cy = whole ? std::round(place(random)) : place(random) + (trial % 8 == 1 ? 0.25 : 0);
            // A fifth of the trials are discs, a fifth have a whole radius that gives exact ties
            // with whole centres, and the rest are fractional.
            const double r = trial % 5 == 0   ? 0
                             : trial % 5 == 1 ? std::round(radius(random))
                                              : radius(random);
            const double w = trial % 7 == 0 ? 1 : width(random);
            std::array<int, CELL_COUNT> visits{};
            for_ring_cells(pad, cx, cy, r, w, [&](int column, int row) {
                // A failed ASSERT returns from this lambda only. That still keeps a cell outside
                // the grid from indexing the visits array.
                ASSERT_TRUE(in_grid(column, row)) << column << ", " << row;
                ++visits[cell_index(column, row)];
            });
            for (int row = 0; row < GRID_SIZE; ++row)
                for (int column = 0; column < GRID_SIZE; ++column) {
                    const int seen = visits[cell_index(column, row)];
                    const bool on_ring = std::abs(pad_distance(pad, column - cx, row - cy) - r) <= w;
                    ASSERT_LE(seen, 1)
                        << "pad " << pad << ": cell " << column << ", " << row << " visited twice";
                    // A visited cell may lie off the ring; only a ring cell that was never visited
                    // fails.
                    ASSERT_TRUE(seen == 1 || !on_ring)
                        << "pad " << pad << ", centre " << cx << ", " << cy << ", radius " << r << ", width "
                        << w << ": cell " << column << ", " << row << " on the ring was not visited";
                }
        }
}

} // namespace
