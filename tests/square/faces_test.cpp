/*
 * Checks the face shapes as plain sets of cells, without a theme or a hit. Static shapes are
 * tested by cell count, by bounds and by a few telling cells; the moving ones are sampled at times
 * picked from each phase of their cycle. Cells are written as column, then row.
 */
#include "square/faces.h"
#include "square_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

TEST(SquareFaces, EyeAndMouthShapesHaveTheirCells) {
    const std::pair<const char*, std::size_t> eyes[] = {
        {"open", 6},   {"side", 4}, {"sideL", 4}, {"happy", 4}, {"round", 10},
        {"closed", 4}, {"x", 6},    {"star", 5},  {"", 5},
    };
    // The bounds hold for the left eye only; face_points places the right eye by moving a shape of
    // the same kind sideways, so a shape outside columns 3 to 6 would upset both.
    for (auto [name, count] : eyes) {
        const auto points = eye_shape(name);
        EXPECT_EQ(points.size(), count) << name;
        for (const GridPoint& p : points) {
            EXPECT_TRUE(p.row >= 4 && p.row <= 6 && p.column >= 3 && p.column <= 6) << name;
        }
    }
    EXPECT_EQ(eye_shape("star"), eye_shape(""));
    EXPECT_EQ(cells_of(eye_shape("sideL")), (CellSet{{3, 5}, {4, 5}, {3, 6}, {4, 6}}));
    EXPECT_EQ(cells_of(eye_shape("side")), (CellSet{{5, 5}, {6, 5}, {5, 6}, {6, 6}}));

    const std::pair<const char*, std::size_t> mouths[] = {
        {"small", 10}, {"grin", 26}, {"o", 8}, {"smile", 22}, {"flat", 4}, {"anything", 10},
    };
    for (auto [name, count] : mouths)
        EXPECT_EQ(mouth_shape(name).size(), count) << name;

    // The right eye is its own shape moved six columns.
    const CellSet face = cells_of(face_points("closed", "open", "flat"));
    EXPECT_TRUE(face.contains({3, 6}) && !face.contains({4, 4}));
    EXPECT_TRUE(face.contains({10, 4}) && !face.contains({9, 6}));
    EXPECT_EQ(face.size(), 4u + 6u + 4u);
}

TEST(SquareFaces, SleepingMouthBreathesWigglesAndRests) {
    const CellSet eyes = {{3, 7}, {4, 7}, {5, 7}, {9, 7}, {10, 7}, {11, 7}};
    // Takes the closed eyes out and returns what is left, so each comparison is about the mouth
    // alone. erase gives 0 for a cell that isn't there, which makes a missing eye fail too.
    auto mouth = [&](double t) {
        CellSet cells = cells_of(sleeping_face_cells(t));
        for (auto e : eyes) {
            EXPECT_TRUE(cells.erase(e)) << "eye missing at t " << t;
        }
        return cells;
    };
    const CellSet round = {{7, 10}, {8, 10}, {6, 11}, {9, 11}, {7, 12}, {8, 12}};
    const CellSet smile = {{5, 10}, {6, 11}, {7, 11}, {8, 11}, {9, 10}};
    const CellSet smile_right = {{6, 10}, {7, 11}, {8, 11}, {9, 11}, {10, 10}};
    const CellSet flat = {{5, 11}, {6, 11}, {7, 11}, {8, 11}, {9, 11}};
    EXPECT_EQ(mouth(0), round);
    // The cycle is 5200 ms long and this is the second one, number 1 counting from 0, which is odd
    // and so may smile. Seventy milliseconds later the same smile stands one column further right.
    EXPECT_EQ(mouth(5200 + 3100), smile);
    EXPECT_EQ(mouth(5200 + 3170), smile_right);
    EXPECT_EQ(mouth(3100), flat);        // an even cycle never smiles
    EXPECT_EQ(mouth(5200 + 4600), flat); // the smile window is open at both ends
}

TEST(SquareFaces, WakeFaceJumpsForItsFirst160Ms) {
    for (double t : {0.0, 159.0, 160.0, 899.0}) {
        const auto points = wake_face_points(t);
        EXPECT_EQ(points.size(), 28u);
        // Starts below any row of the 16-row grid, so the first point replaces it. The times 159
        // and 160 sit on both sides of the end of the jump.
        std::uint32_t top = 99;
        for (const GridPoint& p : points)
            top = std::min(top, p.row);
        EXPECT_EQ(top, t < 160 ? 3u : 4u) << "t " << t;
    }
}

TEST(SquareFaces, ZLettersRiseFadeAndCountEvenWhenDark) {
    // The last two arguments place the small letter: column 10 is its left edge and row 7 its
    // bottom row.
    const CellOverlay z = sleep_z_sprites(0, 10, 7);
    // The letter at phase 0 is the small Z at column 10, rows 4–7, faded to 0 but present.
    const CellSet small = {{10, 4}, {11, 4}, {12, 4}, {12, 5}, {11, 6}, {10, 7}, {11, 7}, {12, 7}};
    // The one at phase 0.5 is the medium Z at column 11, rows 0–3, at full intensity.
    const CellSet medium = {{11, 0}, {12, 0}, {13, 0}, {14, 0}, {13, 1},
                            {12, 2}, {11, 3}, {12, 3}, {13, 3}, {14, 3}};
    CellSet seen;
    for (std::size_t i = 0; i < CELL_COUNT; ++i) {
        // An empty entry means no letter covers the cell, which differs from an entry of 0.0. The
        // faded letter has to appear in seen, so presence is tested here and not brightness.
        if (!z.cells[i])
            continue;
        const std::pair<int, int> cell{int(i % 16), int(i / 16)};
        seen.insert(cell);
        EXPECT_DOUBLE_EQ(*z.cells[i], small.contains(cell) ? 0.0 : 0.85);
    }
    CellSet both = small;
    both.insert(medium.begin(), medium.end());
    EXPECT_EQ(seen, both);

    // Letters near the top leave the grid instead of wrapping.
    const CellOverlay high = sleep_z_sprites(2500, 10, 7);
    for (std::size_t i = 0; i < CELL_COUNT; ++i) {
        if (high.cells[i]) {
            EXPECT_LE(*high.cells[i], 0.85);
        }
    }
}

} // namespace
