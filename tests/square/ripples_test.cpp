#include "square_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

// A state that is awake and has just been played, so that no face shows.
SquareState awake_state() {
    SquareState state = new_square_state(0, SEED);
    state.idle_since_ms = 0;
    return state;
}

TEST(SquareRipples, HatRipplesWanderWithTheRepeatCount) {
    struct Case {
        std::uint64_t repeat;
        double dx;
        double dy;
    };
    for (const Case c : {Case{0, -2.7, 0}, Case{3, 0, -0.8}, Case{4, 0.9, 0.8}, Case{9, -0.9, -0.8}}) {
        SquareState state = awake_state();
        for (std::uint64_t i = 0; i <= c.repeat; ++i)
            square_on_hit(state, PAD_HAT, 100 + 10.0 * double(i), 1);
        ASSERT_EQ(state.repeat_count, c.repeat);
        const Ripple& r = state.ripples.back();
        EXPECT_NEAR(r.dx, c.dx, 1e-12) << "repeat " << c.repeat;
        EXPECT_NEAR(r.dy, c.dy, 1e-12) << "repeat " << c.repeat;
        EXPECT_TRUE(r.thin);
    }
}

TEST(SquareRipples, OtherPadsStepAwayAndThinOutOnRepeats) {
    SquareState state = awake_state();
    const double expected[][3] = {
        {0, 0, 0}, {-1, +1, 1}, {0, -1, 1}, {+1, +1, 1}, {-2, -2, 1}, {0, +2, 1}, {+2, 0, 1},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        square_on_hit(state, PAD_KICK, 100 + 100.0 * double(i), 1);
        const Ripple& r = state.ripples.back();
        EXPECT_EQ(r.dx, expected[i][0]) << "hit " << i;
        EXPECT_EQ(r.dy, expected[i][1]) << "hit " << i;
        EXPECT_EQ(r.thin, expected[i][2] != 0) << "hit " << i;
    }
    SquareState soft = awake_state();
    square_on_hit(soft, PAD_KICK, 100, 0.3);
    EXPECT_TRUE(soft.ripples.back().thin);
}

TEST(SquareRipples, AStrongClapEchoesEightyMsLater) {
    SquareState soft = awake_state();
    square_on_hit(soft, PAD_CLAP, 100, 0.49);
    EXPECT_EQ(soft.ripples.size(), 1u);

    SquareState hard = awake_state();
    square_on_hit(hard, PAD_CLAP, 100, 0.5);
    ASSERT_EQ(hard.ripples.size(), 2u);
    EXPECT_EQ(hard.ripples[1].delay_ms, 80);
    EXPECT_FALSE(hard.ripples[1].thin);

    // Before its delay the echo draws nothing: the frame equals one without it.
    SquareState without_echo = awake_state();
    square_on_hit(without_echo, PAD_CLAP, 100, 0.5);
    without_echo.ripples.pop_back();
    EXPECT_EQ(frame_text(frame_at(hard, 179)), frame_text(frame_at(without_echo, 179)));
    EXPECT_NE(frame_text(frame_at(hard, 200)), frame_text(frame_at(without_echo, 200)));
}

TEST(SquareRipples, AStrongKickFillsADiscBeforeItsRing) {
    SquareState state = awake_state();
    square_on_hit(state, PAD_KICK, 100, 1);
    // The Kick's pad cell is 6: centre column 2.5, row 13; 50 ms in, the disc reaches 2.0 cells.
    CellSet disc;
    for (int row = 11; row <= 15; ++row)
        for (int column = 1; column <= 4; ++column)
            disc.insert({column, row});
    const SquareFrame frame = frame_at(state, 150);
    EXPECT_EQ(lit_cells(frame), disc);
    EXPECT_DOUBLE_EQ(frame[13 * 16 + 2].alpha, 1.0);

    // After the fill the ring spreads and fades; the centre goes dark.
    const SquareFrame ring = frame_at(state, 400);
    EXPECT_FALSE(ring[13 * 16 + 2].lit);
    EXPECT_FALSE(lit_cells(ring).empty());
    for (const SquareCell& cell : ring) {
        if (cell.lit) {
            EXPECT_LT(cell.alpha, 1.0);
        }
    }
}

TEST(SquareRipples, RipplesFollowThePadsPlace) {
    SquareState state = awake_state();
    state.pad_cells[PAD_SNARE] = 0; // the Snare now sits top left
    square_on_hit(state, PAD_SNARE, 100, 0.2);
    state.sparks.clear();
    const CellSet cells = lit_cells(frame_at(state, 100));
    // Age 0: the cells within distance 1 of (2.5, 2.5).
    EXPECT_EQ(cells, (CellSet{{2, 2}, {3, 2}, {2, 3}, {3, 3}}));
}

TEST(SquareRipples, SnareSparksFadeOutAndLeave) {
    SquareState state = awake_state();
    square_on_hit(state, PAD_SNARE, 100, 1);
    EXPECT_EQ(state.sparks.size(), 6u);
    for (const Spark& s : state.sparks)
        EXPECT_LT(s.vy, 17 - 4 + 1e-9);

    state.ripples.clear();
    const SquareFrame at_end = frame_at(state, 550);
    EXPECT_EQ(state.sparks.size(), 6u);
    for (const SquareCell& cell : at_end) {
        if (cell.lit) {
            EXPECT_EQ(cell.alpha, 0.0);
        }
    }
    frame_at(state, 551);
    EXPECT_TRUE(state.sparks.empty());
}

TEST(SquareRipples, NewerRipplesWinAndSparksNeverCoverRipples) {
    SquareState state = awake_state();
    // Two rings round the same centre, the older Kick and the newer 808, both at age 0.
    state.ripples.push_back({PAD_KICK, 100, 0, 0, 0, 1, true});
    state.ripples.push_back({PAD_808, 100, 0, 0, 0, 1, true});
    state.pad_cells[PAD_808] = state.pad_cells[PAD_KICK];
    // A spark resting on the ring's centre cell.
    state.sparks.push_back({PAD_SNARE, 100, 2, 13, 0, 0});
    // The 808's round ring covers two cells of the Kick's square ring; the spark covers nothing.
    const SquareFrame frame = frame_at(state, 100);
    EXPECT_EQ(lit_cells(frame, PAD_COLORS[PAD_808]), (CellSet{{2, 13}, {3, 13}}));
    EXPECT_EQ(lit_cells(frame, PAD_COLORS[PAD_KICK]), (CellSet{{2, 12}, {3, 12}, {2, 14}, {3, 14}}));
    EXPECT_EQ(lit_cells(frame).size(), 6u);
}

TEST(SquareRipples, TheWakeFaceDimsTheRipples) {
    SquareState state = new_square_state(0, SEED);
    square_on_hit(state, PAD_808, 10000, 1); // wakes the display
    const SquareFrame frame = frame_at(state, 10300);
    const CellSet face = cells_of(wake_face_points(300));
    bool ripple_seen = false;
    for (std::size_t i = 0; i < CELL_COUNT; ++i) {
        const std::pair<int, int> cell{int(i % 16), int(i / 16)};
        if (!frame[i].lit)
            continue;
        EXPECT_EQ(frame[i].colour, PAD_COLORS[PAD_808]);
        if (face.contains(cell)) {
            EXPECT_EQ(frame[i].alpha, 1.0);
        } else {
            ripple_seen = true;
            EXPECT_LE(frame[i].alpha, 0.1);
        }
    }
    EXPECT_TRUE(ripple_seen);

    // Fading over its last 200 ms; below 0.05 the ripples show through.
    const SquareFrame fading = frame_at(state, 10800);
    const std::size_t eye = 4 * 16 + 3;
    EXPECT_NEAR(fading[eye].alpha, 0.5, 1e-9);
    const SquareFrame gone = frame_at(state, 10895);
    EXPECT_TRUE(!gone[eye].lit || gone[eye].alpha < 0.05);
}

} // namespace
