#include "square_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

SquareState fireworks_state(std::uint64_t seed = SEED) {
    SquareState state = new_square_state(0, seed * 0x9E3779B97F4A7C15ull);
    state.idle_since_ms = 0;
    set_square_theme(state, SquareTheme::Fireworks);
    return state;
}

TEST(SquareFireworks, RocketsBurstAboveTheirPadsPlace) {
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        SquareState state = fireworks_state(seed);
        state.pad_cells[PAD_RIM] = 1;           // top row, middle column
        square_on_hit(state, PAD_KICK, 100, 1); // cell 6: bottom row, left column
        square_on_hit(state, PAD_RIM, 200, 1);
        const Rocket& low = state.rockets[0];
        const Rocket& high = state.rockets[1];
        EXPECT_TRUE(low.burst_row >= 7 && low.burst_row <= 10) << low.burst_row;
        EXPECT_TRUE(high.burst_row >= 1 && high.burst_row <= 4) << high.burst_row;
        EXPECT_TRUE(low.burst_column >= 2 && low.burst_column <= 4) << low.burst_column;    // 2.5 ± 1
        EXPECT_TRUE(high.burst_column >= 7 && high.burst_column <= 9) << high.burst_column; // 7.75 ± 1
    }
}

TEST(SquareFireworks, ARocketRisesWithATrailAndIsGoneAfter1400Ms) {
    SquareState state = fireworks_state();
    square_on_hit(state, PAD_CRASH, 100, 1);
    const Rocket r = state.rockets[0];
    // Halfway up: the head at 15 − (15 − burst row) / 2, the trail one row below.
    const SquareFrame frame = frame_at(state, 230);
    const int head = round_to_int(15 - 0.5 * (15 - r.burst_row));
    EXPECT_EQ(lit_cells(frame), (CellSet{{r.burst_column, head}, {r.burst_column, head + 1}}));
    EXPECT_EQ(frame[cell_index(r.burst_column, head)].alpha, 1.0);
    EXPECT_EQ(frame[cell_index(r.burst_column, head + 1)].alpha, 0.4);

    frame_at(state, 1499);
    EXPECT_EQ(state.rockets.size(), 1u);
    EXPECT_TRUE(lit_cells(frame_at(state, 1500)).empty());
    EXPECT_TRUE(state.rockets.empty());
}

TEST(SquareFireworks, SoftRocketsBurstInACheckerboardAndHardOnesSolidWithFlashAndSparks) {
    SquareState soft = fireworks_state();
    square_on_hit(soft, PAD_808, 100, 0.4);
    EXPECT_FALSE(soft.rockets[0].strong);
    EXPECT_TRUE(soft.rockets[0].sparks.empty());
    const Rocket rs = soft.rockets[0];
    // At b = 220 ms the soft ring has radius 2: every lit cell is on the even checkerboard.
    const SquareFrame soft_frame = frame_at(soft, 100 + 260 + 220);
    ASSERT_FALSE(lit_cells(soft_frame).empty());
    for (auto [column, row] : lit_cells(soft_frame))
        EXPECT_EQ((column + row) % 2, 0) << column << "," << row;
    // Near the start of the burst the soft rocket flashes only its burst point.
    const SquareFrame spark = frame_at(soft, 100 + 260 + 50);
    EXPECT_EQ(spark[cell_index(rs.burst_column, rs.burst_row)].colour, lighten(PAD_COLORS[PAD_808], 0.55));

    SquareState hard = fireworks_state();
    square_on_hit(hard, PAD_808, 100, 1);
    const Rocket rh = hard.rockets[0];
    EXPECT_TRUE(rh.strong);
    EXPECT_EQ(rh.sparks.size(), 6u);
    // 80 ms into the burst (radius 1) the flash lights the diamond around the burst point, except
    // where a spark, drawn later, flies over it.
    const SquareFrame flash = frame_at(hard, 100 + 260 + 80);
    CellSet sparks;
    for (const SparkVelocity& v : rh.sparks)
        sparks.insert(
            {round_to_int(rh.burst_column + v.vx * 0.08), round_to_int(rh.burst_row + v.vy * 0.08 + 0.064)});
    const std::uint32_t bright = lighten(PAD_COLORS[PAD_808], 0.55);
    for (auto [dc, dr] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int column = rh.burst_column + dc, row = rh.burst_row + dr;
        EXPECT_EQ(flash[cell_index(column, row)].colour,
                  sparks.contains({column, row}) ? PAD_COLORS[PAD_808] : bright);
    }
    // At radius 2 the solid ring has odd cells too.
    const SquareFrame ring = frame_at(hard, 100 + 260 + 160);
    bool odd = false;
    for (auto [column, row] : lit_cells(ring, PAD_COLORS[PAD_808]))
        odd = odd || (column + row) % 2 != 0;
    EXPECT_TRUE(odd);
}

} // namespace
