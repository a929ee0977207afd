/*
 * Feeds hits and frames at chosen times into a SquareState, then checks its fields or the cells
 * drawn, to pin down streaks, the exhausted face and flourishes. The tests supply the clock
 * themselves in milliseconds, so a limit can be tried on both sides, as with 1599 and 1600.
 * Chances are measured as shares over hundreds of mixed seeds, and because those seeds are fixed,
 * a share comes out the same on each run. Helpers either play hits up to a state or write its
 * fields directly, and the end of a streak is read after a frame has been drawn.
 */
#include "square/flourish.h"
#include "square_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

// Seeds spread over the whole range: a small seed gives a tiny first draw of the xorshift.
std::uint64_t mixed_seed(std::uint64_t i) {
    // Unsigned overflow wraps, and an odd factor keeps different inputs different. Zero would stay
    // zero, a state a plain xorshift cannot leave, so the loops below count from 1.
    return i * 0x9E3779B97F4A7C15ull;
}

// Hits every 200 ms from 1000 ms, a frame after each; returns the time of the last hit.
double play_streak(SquareState& state, int hits) {
    double now = 1000;
    for (int k = 0; k < hits; ++k) {
        // The time is worked out from k, not summed up: 30 hits end at 1000 + 200 * 29 = 6800.
        now = 1000 + 200.0 * k;
        square_on_hit(state, PAD_RIM, now, 1);
        frame_at(state, now);
    }
    return now;
}

TEST(SquareStreaks, EightQuickHitsStartAStreak) {
    SquareState state = new_square_state(0, SEED);
    for (int k = 0; k < 8; ++k) {
        const double now = 1000 + 200.0 * k;
        square_on_hit(state, PAD_RIM, now, 1);
        frame_at(state, now);
        EXPECT_EQ(state.streak, k == 7) << "hit " << k;
    }
    // The start is the time of the eighth hit, 1000 + 200 * 7 = 2400, not that of the first.
    EXPECT_EQ(state.streak_start_ms, 2400);
    // The last hit holds the streak for 1600 ms, with the end excluded: the frame at 3999 keeps it
    // and the one at 4000 ends it.
    frame_at(state, 2400 + 1599);
    EXPECT_TRUE(state.streak);
    frame_at(state, 2400 + 1600);
    EXPECT_FALSE(state.streak);
}

TEST(SquareStreaks, OnlyAStreakLongerThanSixSecondsMayTireTheFace) {
    // The streak starts at 2400 (the eighth hit); the last hit at 6800 leaves the display busy until
    // 8400, so the streak ends on the frame at 8400 (6000 ms) or 8401 (6001 ms).
    auto tired_share = [](SquareTheme theme, double end_ms) {
        int tired = 0;
        for (std::uint64_t seed = 1; seed <= 400; ++seed) {
            SquareState state = new_square_state(0, mixed_seed(seed));
            set_square_theme(state, theme);
            play_streak(state, 30);
            // No frame is drawn between the last hit at 6800 and this one, so this frame ends the
            // streak and end_ms alone sets its length.
            frame_at(state, end_ms);
            EXPECT_FALSE(state.streak);
            if (state.mood == FaceMood::Exhausted) {
                ++tired;
                EXPECT_EQ(state.exhausted_until_ms, end_ms + 1400);
            }
        }
        return tired / 400.0;
    };
    EXPECT_EQ(tired_share(SquareTheme::Ripples, 8400), 0.0);
    // With 400 seeds and a chance of 0.6 the standard deviation is about 0.024, so 0.07 leaves
    // almost three of them. A change in the order of random draws can move the share.
    EXPECT_NEAR(tired_share(SquareTheme::Ripples, 8401), 0.6, 0.07);
    EXPECT_NEAR(tired_share(SquareTheme::Face, 8401), 0.6, 0.07);
    EXPECT_EQ(tired_share(SquareTheme::Stars, 8401), 0.0);
}

SquareState exhausted_state() {
    SquareState state = new_square_state(0, SEED);
    state.idle_since_ms = 0;
    // Setting the mood by hand avoids playing a streak of over six seconds and then depending on
    // the random draw.
    state.mood = FaceMood::Exhausted;
    state.exhausted_until_ms = 5000;
    return state;
}

TEST(SquareStreaks, TheExhaustedFaceDimsRipplesBlocksFlourishesAndPasses) {
    SquareState state = exhausted_state();
    // Ten hits in 180 ms go past the eighth-hit count that can start a flourish, and each is a
    // crash, which can launch rockets by itself.
    for (int k = 0; k < 10; ++k)
        square_on_hit(state, PAD_CRASH, 4000 + 20.0 * k, 1);
    EXPECT_FALSE(state.flourish);

    const SquareFrame frame = frame_at(state, 4300);
    const CellGrid& face = exhausted_face();
    int face_cells = 0;
    for (std::size_t i = 0; i < CELL_COUNT; ++i) {
        if (!frame[i].lit)
            continue;
        EXPECT_EQ(frame[i].colour, PAD_COLORS[PAD_CRASH]);
        // Frames are stored row by row, 16 cells to a row, and grid_at takes the row first: cell
        // 52 is row 3, column 4.
        if (grid_at(face, int(i / 16), int(i % 16))) {
            ++face_cells;
            EXPECT_EQ(frame[i].alpha, 1.0);
        } else {
            EXPECT_LE(frame[i].alpha, 0.1);
        }
    }
    // A face cell left dark is skipped by the continue above, so only this count would reveal it.
    EXPECT_EQ(face_cells, 26);

    // The end time itself still belongs to the exhausted mood, which goes on the first frame after
    // 5000.
    frame_at(state, 5000);
    EXPECT_EQ(state.mood, FaceMood::Exhausted);
    frame_at(state, 5001);
    EXPECT_EQ(state.mood, FaceMood::Normal);
}

TEST(SquareStreaks, TheFaceThemeShowsExhaustionWithCrossedEyes) {
    SquareState state = exhausted_state();
    set_square_theme(state, SquareTheme::Face);
    EXPECT_EQ(lit_cells(frame_at(state, 4000), FACE_GREY), cells_of(face_points("x", "x", "flat")));
}

TEST(SquareFlourishes, ACrashLaunchesRocketsInHalfTheCasesOnceThreeSecondsPassed) {
    auto rockets_share = [](double gap_ms) {
        int rockets = 0;
        for (std::uint64_t seed = 1; seed <= 400; ++seed) {
            SquareState state = new_square_state(0, mixed_seed(seed));
            // Setting the last flourish by hand makes gap_ms the exact pause before the crash.
            state.last_flourish_ms = 1000;
            square_on_hit(state, PAD_CRASH, 1000 + gap_ms, 1);
            if (state.flourish) {
                EXPECT_EQ(state.flourish->kind, FlourishKind::Rockets);
                EXPECT_EQ(state.last_flourish_ms, 1000 + gap_ms);
                ++rockets;
            }
        }
        return rockets / 400.0;
    };
    // The pause must be longer than 3000 ms: at exactly 3000 no seed launches rockets, while one
    // millisecond more brings the even chance.
    EXPECT_EQ(rockets_share(3000), 0.0);
    EXPECT_NEAR(rockets_share(3001), 0.5, 0.07);
}

TEST(SquareFlourishes, BusyPlayNowAndThenStartsAFlourishFromTheTable) {
    int started = 0;
    int kinds[4] = {};
    for (std::uint64_t seed = 1; seed <= 300; ++seed) {
        SquareState state = new_square_state(0, mixed_seed(seed));
        for (int k = 0; k < 8; ++k) {
            // Kicks keep the crash rule out of the count, and all eight hits, 8000 to 8700, fit
            // well inside the 4000 ms window.
            square_on_hit(state, PAD_KICK, 8000 + 100.0 * k, 1);
            EXPECT_TRUE(k == 7 || !state.flourish) << "only the eighth hit in 4000 ms may start one";
        }
        if (state.flourish) {
            ++started;
            ++kinds[int(state.flourish->kind)];
        }
    }
    EXPECT_NEAR(started / 300.0, 0.1, 0.05);
    EXPECT_GT(kinds[int(FlourishKind::Smile)] + kinds[int(FlourishKind::Sparkles)], 0);
}

TEST(SquareFlourishes, SparklesHaveFiveOrSixTwinklesStartingWithinAbout970Ms) {
    for (std::uint64_t seed = 1; seed <= 200; ++seed) {
        SquareState state = new_square_state(0, mixed_seed(seed));
        start_flourish(state, FlourishKind::Sparkles, 1000);
        const Flourish& f = *state.flourish;
        ASSERT_TRUE(f.cells.size() == 5 || f.cells.size() == 6);
        EXPECT_EQ(f.duration_ms, 2000);
        for (std::size_t k = 0; k < f.cells.size(); ++k) {
            EXPECT_GE(f.cells[k].delay_ms, 170.0 * double(k));
            // Twinkle k starts in its own slot of 170 ms with up to 119 ms of jitter, so the
            // delays stay in rising order. The sixth gives the largest, 170 * 5 + 119 = 969.
            EXPECT_LE(f.cells[k].delay_ms, 170.0 * double(k) + 119);
        }
        EXPECT_LE(f.cells.back().delay_ms, 969);
    }
}

// A state that shows a flourish of the kind started at 1000 ms, with no other picture about.
SquareState flourish_state(FlourishKind kind) {
    SquareState state = new_square_state(0, SEED);
    state.idle_since_ms = 0;
    start_flourish(state, kind, 1000);
    return state;
}

TEST(SquareFlourishes, TheSmileOpensFromTheMiddleWinksAndBobsAfterHits) {
    SquareState state = flourish_state(FlourishKind::Smile);
    const std::uint32_t grey = FACE_GREY;
    const CellSet eyes = {{4, 3},  {5, 3},  {10, 3}, {11, 3}, {4, 4},  {5, 4},
                          {10, 4}, {11, 4}, {4, 5},  {5, 5},  {10, 5}, {11, 5}};
    EXPECT_EQ(lit_cells(frame_at(state, 1100), grey), eyes);

    // 80 ms into the opening: g = 2, columns 6..9 of the mouth rows.
    CellSet opening = eyes;
    // The frame is 300 ms after the start, so the mouth begins to open at 220 ms. It grows evenly
    // to both sides of the middle, between columns 7 and 8.
    opening.insert({{6, 11}, {7, 11}, {8, 11}, {9, 11}, {6, 12}, {7, 12}, {8, 12}, {9, 12}});
    EXPECT_EQ(lit_cells(frame_at(state, 1300), grey), opening);

    const CellSet winking = lit_cells(frame_at(state, 2100), grey);
    // The right eye loses its top row and widens along row 5, from columns 10 and 11 out to 9 and
    // 12.
    EXPECT_FALSE(winking.contains({10, 3}));
    EXPECT_TRUE(winking.contains({9, 5}) && winking.contains({12, 5}));

    // This frame must fall before the smile runs out, because the checks below go back to 2050 and
    // still need the picture.
    const SquareFrame fading = frame_at(state, 2700);
    EXPECT_NEAR(fading[3 * 16 + 4].alpha, 0.5, 1e-9);

    // A hit drops the picture one row for 120 ms.
    square_on_hit(state, PAD_HAT, 2000, 0.1);
    // The hit also turns the face from grey to the pad's colour, hence the new filter. Eye rows 3
    // to 5 become 4 to 6, and at exactly 120 ms the drop is over.
    const CellSet dropped = lit_cells(frame_at(state, 2050), PAD_COLORS[PAD_HAT]);
    EXPECT_TRUE(dropped.contains({4, 6}) && !dropped.contains({4, 3}));
    const CellSet back = lit_cells(frame_at(state, 2120), PAD_COLORS[PAD_HAT]);
    EXPECT_TRUE(back.contains({4, 3}));
}

TEST(SquareFlourishes, TheGlanceLooksLeftThenRight) {
    SquareState state = flourish_state(FlourishKind::Glance);
    EXPECT_TRUE(lit_cells(frame_at(state, 1000)).empty()); // fading in from alpha 0
    const CellSet left = lit_cells(frame_at(state, 1500));
    // Both eyes move together and stay six columns apart: 3 and 9 on the left, 6 and 12 on the
    // right.
    EXPECT_TRUE(left.contains({3, 4}) && left.contains({9, 4}) && !left.contains({5, 4}));
    const CellSet right = lit_cells(frame_at(state, 2000));
    EXPECT_TRUE(right.contains({6, 4}) && right.contains({12, 4}) && !right.contains({4, 4}));
    EXPECT_EQ(lit_cells(frame_at(state, 1500)).size(), 12u);
}

TEST(SquareFlourishes, RocketsRiseAndBurst) {
    SquareState state = flourish_state(FlourishKind::Rockets);
    const FlourishCell first = state.flourish->cells[0];
    // Only the first rocket is in the air at the start, on the bottom row; an exact set also rules
    // out cells from the others.
    EXPECT_EQ(lit_cells(frame_at(state, 1000)), (CellSet{{first.column, 15}}));
    // 300 ms: the burst point flashes in the lightened colour, ringed by eight cells.
    const SquareFrame burst = frame_at(state, 1300);
    const SquareCell& centre = burst[cell_index(first.column, first.row)];
    EXPECT_TRUE(centre.lit);
    EXPECT_EQ(centre.colour, lighten(first.colour, 0.55));
    EXPECT_EQ(centre.alpha, 1.0);
}

TEST(SquareFlourishes, AFlourishStartedInAnotherThemeShowsOnlyUntilItRunsOut) {
    SquareState state = new_square_state(0, SEED);
    state.idle_since_ms = 0;
    set_square_theme(state, SquareTheme::Face);
    start_flourish(state, FlourishKind::Sparkles, 1000);
    // The sparkles last 2000 ms from 1000, so by 3500 they have run out, yet the Face theme leaves
    // them in the state.
    frame_at(state, 3500);
    EXPECT_TRUE(state.flourish); // other themes neither draw nor remove it

    SquareState in_time = new_square_state(0, SEED);
    in_time.idle_since_ms = 0;
    start_flourish(in_time, FlourishKind::Sparkles, 1000);
    // Going to another theme and back must not drop a flourish that still has time left. At 1500
    // the first twinkle, delayed by 119 ms at most, has begun.
    set_square_theme(in_time, SquareTheme::Face);
    set_square_theme(in_time, SquareTheme::Ripples);
    EXPECT_FALSE(lit_cells(frame_at(in_time, 1500)).empty());

    set_square_theme(state, SquareTheme::Ripples);
    // The first Ripples frame after the end draws nothing and clears the flourish, so the frame
    // has to come before the check on the state.
    EXPECT_TRUE(lit_cells(frame_at(state, 3500)).empty());
    EXPECT_FALSE(state.flourish);
}

} // namespace
