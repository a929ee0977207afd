/*
 * Feeds hits into a SquareState and checks the bookkeeping that the themes share: clamped
 * strength, repeat and roll counts, idle time, sleep and wake, theme switching and list sizes.
 * State changes on two paths, since square_on_hit records hits and wakes the display while drawing
 * a frame puts it to sleep. Several tests therefore draw a frame only for its effect on the state.
 * Times are plain milliseconds chosen by the test, so each limit can be tried exactly on and just
 * past its value.
 */
#include "base/panic.h"
#include "square/theme.h"
#include "square_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

TEST(SquareIntake, StrengthIsClampedAndOnlyHeavyPadsHitStrong) {
    struct Case {
        int pad;
        double strength;
        double counted;
        bool strong;
    };
    // Strength is held to 0.05..1, and NaN drops to the floor. A strong hit needs at least 0.5 on
    // the 808, Kick, Snare or Clap; the Hat and Crash stay weak even at 1.
    const Case cases[] = {
        {PAD_808, 0.0, 0.05, false},
        {PAD_808, 1.7, 1.0, true},
        {PAD_808, 0.5, 0.5, true},
        {PAD_808, 0.49, 0.49, false},
        {PAD_KICK, 0.5, 0.5, true},
        {PAD_SNARE, 0.5, 0.5, true},
        {PAD_CLAP, 0.5, 0.5, true},
        {PAD_HAT, 1.0, 1.0, false},
        {PAD_CRASH, 1.0, 1.0, false},
        {PAD_808, -3.0, 0.05, false},
        {PAD_808, std::nan(""), 0.05, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pad " << c.pad << " strength " << c.strength);
        EXPECT_DOUBLE_EQ(clamp_hit_strength(c.strength), c.counted);
        EXPECT_EQ(is_strong_hit(c.pad, clamp_hit_strength(c.strength)), c.strong);

        // The clamped strength is what the theme keeps.
        SquareState state = new_square_state(0, SEED);
        // The raw strength goes in, so this fails if square_on_hit skips the clamp. Index 0 is the
        // hit's own ripple; a strong Clap adds an echo behind it.
        square_on_hit(state, c.pad, 100, c.strength);
        ASSERT_FALSE(state.ripples.empty());
        EXPECT_DOUBLE_EQ(state.ripples[0].strength, c.counted);
    }
}

TEST(SquareIntake, RepeatCountCountsQuickHitsOnOnePad) {
    SquareState state = new_square_state(0, SEED);
    const std::pair<int, double> hits[] = {
        {PAD_RIM, 1000}, {PAD_RIM, 2000}, {PAD_RIM, 3000}, {PAD_RIM, 4500}, {PAD_RIM, 5000}, {PAD_KICK, 5100},
    };
    // Gaps of 1000 ms keep the count going: 0, 1, 2. The gap of 1500 ms before the hit at 4500
    // restarts it at 0, the next hit 500 ms later makes it 1, and the Kick, though only 100 ms
    // later, is another pad and restarts it.
    const std::uint64_t expected[] = {0, 1, 2, 0, 1, 0};
    for (std::size_t i = 0; i < std::size(hits); ++i) {
        square_on_hit(state, hits[i].first, hits[i].second, 1);
        EXPECT_EQ(state.repeat_count, expected[i]) << "hit " << i;
        EXPECT_EQ(state.last_pad, hits[i].first);
        EXPECT_EQ(state.last_pad_hit_ms, hits[i].second);
    }
}

TEST(SquareIntake, FiveQuickHitsOnOnePadMakeARollExceptOnTheHats) {
    for (int pad : {PAD_SNARE, PAD_HAT, PAD_OPEN_HAT}) {
        SquareState state = new_square_state(0, SEED);
        // Hits at 1000, 1400, 1800, 2200 and 2600 span 1600 ms, so all five are still in the run
        // at the last one.
        for (int i = 0; i < 5; ++i)
            square_on_hit(state, pad, 1000 + 400 * i, 1);
        // The hats collect the five times like the Snare but never set the roll flag.
        EXPECT_EQ(state.roll, pad == PAD_SNARE) << "pad " << pad;
        EXPECT_EQ(state.roll_times.size(), 5u);

        // A hit on another pad ends the roll at once and starts a new run that holds only its own
        // time.
        square_on_hit(state, PAD_KICK, 2700, 1);
        EXPECT_FALSE(state.roll);
        EXPECT_EQ(state.roll_times, std::vector<double>{2700});
    }
    // Hits older than 2000 ms leave the run.
    SquareState state = new_square_state(0, SEED);
    // The last of these hits is at 3000, when the first is exactly 2000 ms old and has already
    // left. Four times remain, one short of a roll.
    for (int i = 0; i < 5; ++i)
        square_on_hit(state, PAD_SNARE, 1000 + 500 * i, 1);
    EXPECT_FALSE(state.roll);
    EXPECT_EQ(state.roll_times.size(), 4u);
}

TEST(SquareIntake, AHitAfterMoreThanSevenIdleSecondsWakesTheDisplay) {
    SquareState state = new_square_state(0, SEED);
    square_on_hit(state, PAD_KICK, 500, 1); // idle for 6500 ms: not asleep
    EXPECT_EQ(state.woke_at_ms, -9999);
    // Idle time counts from the previous hit at 500. The limit is strict, so exactly 7000 ms does
    // not count as a wake and woke_at_ms keeps its starting value of -9999.
    square_on_hit(state, PAD_KICK, 7500, 1); // exactly 7000 ms
    EXPECT_EQ(state.woke_at_ms, -9999);
    square_on_hit(state, PAD_KICK, 14501, 1); // 7001 ms
    EXPECT_EQ(state.woke_at_ms, 14501);
    EXPECT_EQ(state.idle_since_ms, 14501);
    EXPECT_EQ(state.last_hit_ms, 14501);
    EXPECT_EQ(state.face_colour, PAD_COLORS[PAD_KICK]);
}

TEST(SquareIntake, TheDisplayFallsAsleepAfterIdleAndWakesOnAHit) {
    SquareState state = new_square_state(0, SEED); // idle since −6000
    const CellSet sleeping = cells_of(sleeping_face_cells(1000));

    EXPECT_TRUE(lit_cells(frame_at(state, 1000)).empty()); // idle 7000 ms: still awake
    EXPECT_EQ(state.mood, FaceMood::Normal);

    const SquareFrame asleep = frame_at(state, 1001);
    EXPECT_EQ(state.mood, FaceMood::Asleep);
    const CellSet grey = lit_cells(asleep, SLEEP_GREY);
    for (auto cell : cells_of(sleeping_face_cells(1001)))
        EXPECT_TRUE(grey.contains(cell));
    // CellSet merges repeated cells, so the sizes compare distinct cells: more grey than the face
    // alone needs.
    EXPECT_GT(grey.size(), sleeping.size()); // the Z letters are up

    square_on_hit(state, PAD_KICK, 20000, 1);
    // The hit itself restores the mood; no frame has to be drawn first.
    EXPECT_EQ(state.mood, FaceMood::Normal);
    EXPECT_EQ(state.woke_at_ms, 20000);
    // At 200 ms after the waking hit the wake face is up in the colour of the pad that woke it,
    // and no sleeping grey is left.
    const SquareFrame woken = frame_at(state, 20200);
    const CellSet face = lit_cells(woken, PAD_COLORS[PAD_KICK]);
    for (auto cell : cells_of(wake_face_points(200)))
        EXPECT_TRUE(face.contains(cell));
    EXPECT_TRUE(lit_cells(woken, SLEEP_GREY).empty());

    // After the wake face only the ripples show; the display sleeps again 7 s after the hit.
    EXPECT_TRUE(lit_cells(frame_at(state, 21000)).empty());
    // Drawn for its effect: the mood only turns to Asleep when a frame is drawn. The hit was at
    // 20000, so 27000 is exactly 7000 ms of idling and still awake.
    frame_at(state, 27000);
    EXPECT_EQ(state.mood, FaceMood::Normal);
    frame_at(state, 27001);
    EXPECT_EQ(state.mood, FaceMood::Asleep);
}

TEST(SquareIntake, ThemeSwitchKeepsRipplesAndEmptiesTheOtherThemesLists) {
    SquareState state = new_square_state(0, SEED);
    square_on_hit(state, PAD_808, 1000, 1);
    // Default-made entries are enough here, because the switch must empty these lists whatever
    // they hold.
    state.rockets.push_back({});
    state.stars.push_back({});
    state.runner_items.push_back({});
    state.runner_scroll = 3;
    state.runner_target = 4;
    // The step count is the one runner value that must survive the switch, while scroll and target
    // return to 0.
    state.runner_steps = 5;

    set_square_theme(state, SquareTheme::Face);
    // Drawing under the Face theme in between checks that its frames leave the waiting ripple
    // alone.
    frame_at(state, 1100);
    set_square_theme(state, SquareTheme::Ripples);
    EXPECT_EQ(state.theme, SquareTheme::Ripples);
    EXPECT_EQ(state.ripples.size(), 1u);
    EXPECT_FALSE(lit_cells(frame_at(state, 1200), PAD_COLORS[PAD_808]).empty());
    EXPECT_TRUE(state.rockets.empty());
    EXPECT_TRUE(state.stars.empty());
    EXPECT_TRUE(state.runner_items.empty());
    EXPECT_EQ(state.runner_scroll, 0);
    EXPECT_EQ(state.runner_target, 0);
    EXPECT_EQ(state.runner_steps, 5u);
}

TEST(SquareIntake, EveryThemeGivesFullFramesAndListsStayBounded) {
    for (int t = 0; t < THEME_COUNT; ++t) {
        SquareState state = new_square_state(0, SEED);
        set_square_theme(state, SquareTheme(t));
        SquareFrame frame;
        for (int i = 0; i < 2000; ++i) {
            const double now = 1000 + 37.0 * i;
            // Strengths run from 0 to 1 inclusive in ninths, so weak and strong hits both occur.
            square_on_hit(state, i % PAD_COUNT, now, (i % 10) / 9.0);
            draw_square(frame, state, now + 5);
            for (const SquareCell& cell : frame) {
                if (cell.lit) {
                    ASSERT_TRUE(cell.alpha >= 0 && cell.alpha <= 1) << "theme " << t << " hit " << i;
                }
            }
        }
        // The bounds come from the hit spacing of 37 ms in integer division. 4000 / 37 + 1 allows
        // 109 hit times, 2 * 2500 / 37 + 2 allows 137 ripples because a hit can add two, and 6 *
        // (1000 / 37 + 1) allows 168 sparks at six a hit.
        EXPECT_LE(state.hit_times.size(), 4000u / 37 + 1);
        EXPECT_LE(state.ripples.size(), 2 * 2500u / 37 + 2);
        EXPECT_LE(state.sparks.size(), 6 * (1000u / 37 + 1));
        EXPECT_LE(state.runner_items.size(), 33u);
    }
}

TEST(SquareIntake, OutOfRangePadsAndThemesAreProgrammingErrors) {
    SquareState state = new_square_state(0, SEED);
    // A bad pad or theme number panics; it is not clamped or ignored as an odd strength is.
    EXPECT_THROW(square_on_hit(state, 9, 100, 1), base::Panic);
    EXPECT_THROW(square_on_hit(state, -1, 100, 1), base::Panic);
    EXPECT_THROW(set_square_theme(state, SquareTheme(8)), base::Panic);
}

TEST(SquareIntake, ThemeNamesRoundTripExactly) {
    for (int t = 0; t < THEME_COUNT; ++t)
        EXPECT_EQ(theme_from_name(theme_name(SquareTheme(t))), SquareTheme(t));
    EXPECT_EQ(theme_name(SquareTheme::Aquarium), "Aquarium");
    // Matching is exact, so a lower-case letter or a trailing space gives nullopt and not an
    // error.
    EXPECT_EQ(theme_from_name("ripples"), std::nullopt);
    EXPECT_EQ(theme_from_name("Ripples "), std::nullopt);
}

} // namespace
