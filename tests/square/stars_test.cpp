/*
 * Plays single hits into a freshly seeded Stars state and checks where stars land, how they are
 * drawn and when they leave. Hits add stars and draw positions from the state's random generator,
 * so placement is checked both by coordinates over many seeds and by how far the generator
 * advanced. Drawing a frame also changes the state, because it removes stars that have run out, so
 * frame times within a test go forward.
 */
#include "square_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

// Multiplying by a large odd constant spreads the small seeds 1, 2, 3 over 64 bits, so
// neighbouring seeds start from very different states.
SquareState stars_state(std::uint64_t seed = 1) {
    SquareState state = new_square_state(0, seed * 0x9E3779B97F4A7C15ull);
    state.idle_since_ms = 0;
    set_square_theme(state, SquareTheme::Stars);
    return state;
}

TEST(SquareStars, StarsKeepOutOfEachOthersWay) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        SquareState state = stars_state(seed);
        square_on_hit(state, PAD_HAT, 100, 1);
        square_on_hit(state, PAD_RIM, 150, 1);
        const Star& a = state.stars[0];
        const Star& b = state.stars[1];
        // One axis more than 3 apart is enough: (5,5) and (9,5) pass, (5,5) and (8,8) do not.
        EXPECT_TRUE(std::abs(a.column - b.column) > 3 || std::abs(a.row - b.row) > 3);
        for (const Star& s : state.stars)
            EXPECT_TRUE(s.column >= 1 && s.column <= 14 && s.row >= 1 && s.row <= 14);
    }
}

TEST(SquareStars, OnACrowdedSquareTheTwelfthPlaceIsTaken) {
    SquareState state = stars_state();
    // Rows and columns 1, 4, 7, 10 and 13 give 25 stars, so any place in 1..14 is within one cell
    // of a star on both axes.
    for (int row = 1; row <= 14; row += 3)
        for (int column = 1; column <= 14; column += 3)
            state.stars.push_back({100, 1, column, row, 0, false, false});
    // Copied before the hit. Twelve tries at two draws each, a column and a row, advance it by 24.
    XorShift64 expected = state.rng;
    for (int i = 0; i < 24; ++i)
        expected.next();
    square_on_hit(state, PAD_HAT, 200, 1);
    EXPECT_EQ(state.rng.state, expected.state);

    // Old stars no longer crowd: the first place is taken.
    SquareState later = stars_state();
    later.stars = state.stars;
    // Removes the star the hit at 200 added, leaving the 25 that started at 100.
    later.stars.pop_back();
    XorShift64 one = later.rng;
    one.next();
    one.next();
    square_on_hit(later, PAD_HAT, 100 + 900, 1);
    EXPECT_EQ(later.rng.state, one.state);
}

TEST(SquareStars, StrongStarsStayInsideAndBringAnEcho) {
    for (std::uint64_t seed = 1; seed <= 100; ++seed) {
        SquareState state = stars_state(seed);
        square_on_hit(state, PAD_KICK, 100, 1);
        ASSERT_EQ(state.stars.size(), 2u);
        const Star& star = state.stars[0];
        const Star& echo = state.stars[1];
        EXPECT_TRUE(star.strong && !star.echo);
        EXPECT_TRUE(star.column >= 4 && star.column <= 11 && star.row >= 4 && star.row <= 11);
        EXPECT_TRUE(echo.echo && !echo.strong);
        // The echo starts 180 ms after its star: 100 + 180.
        EXPECT_EQ(echo.start_ms, 280);
        const double d = std::hypot(echo.column - star.column, echo.row - star.row);
        EXPECT_TRUE(d >= 3 && d <= 7) << d;
        // The biggest shape of the strong star fits; the echo is clipped where it leaves the grid.
        const SquareFrame frame = frame_at(state, 100 + 300);
        EXPECT_GE(lit_cells(frame).size(), 17u);
    }
}

TEST(SquareStars, AStarTwinklesThroughItsShapesAndGoes) {
    SquareState state = stars_state();
    square_on_hit(state, PAD_HAT, 100, 0.5);
    const Star s = state.stars[0];
    const double alpha = 0.85 * (0.4 + 0.6 * 0.5);
    const std::size_t sizes[] = {1, 5, 9, 5, 1};
    for (int stage = 0; stage < 5; ++stage) {
        // Samples the middle of each 120 ms stage: 160, 280, 400, 520 and 640.
        const SquareFrame frame = frame_at(state, 100 + 120 * stage + 60);
        EXPECT_EQ(lit_cells(frame).size(), sizes[stage]) << "stage " << stage;
        EXPECT_DOUBLE_EQ(frame[cell_index(s.column, s.row)].alpha, alpha);
    }
    // At an age of exactly 600 ms the star is still kept; one millisecond later drawing removes
    // it.
    frame_at(state, 700);
    EXPECT_EQ(state.stars.size(), 1u);
    EXPECT_TRUE(lit_cells(frame_at(state, 701)).empty());
    EXPECT_TRUE(state.stars.empty());
}

} // namespace
