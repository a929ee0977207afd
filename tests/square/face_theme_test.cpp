/*
 * Drives a Face-theme state through hits and frames and compares the lit cells with the shapes
 * built by face_points and its relatives. One state is carried through each test, because the
 * repeat count, the roll and sleep build up from earlier calls, so hits and frames have to come in
 * time order. Frames are taken outside the first 140 ms after a hit when the plain expression is
 * wanted, and inside them when the jolt is.
 */
#include "square_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

// Tests using this state send their first hit at 1000 ms and expect the pad's own expression, not
// the startled face that a sleeping state shows when woken.
SquareState face_state() {
    SquareState state = new_square_state(0, SEED);
    state.idle_since_ms = 0;
    set_square_theme(state, SquareTheme::Face);
    return state;
}

TEST(SquareFaceTheme, RepeatedHatHitsPullTheHatsExpressionsInTurn) {
    SquareState state = face_state();
    const std::vector<GridPoint> expected[] = {
        face_points("open", "closed", "smile"), face_points("closed", "open", "smile"),
        face_points("side", "side", "small"),   face_points("sideL", "sideL", "small"),
        face_points("open", "closed", "smile"),
    };
    // Four expressions take turns, so the fifth hit must show the first one again. Each frame
    // comes 200 ms after its hit, when the jolt is over and the cells are unshifted. Comparing the
    // total count as well proves that nothing is lit in another colour.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const double hit = 1000 + 1000.0 * double(i);
        square_on_hit(state, PAD_HAT, hit, 1);
        const SquareFrame frame = frame_at(state, hit + 200);
        EXPECT_EQ(lit_cells(frame, PAD_COLORS[PAD_HAT]), cells_of(expected[i])) << "hit " << i;
        EXPECT_EQ(lit_cells(frame).size(), cells_of(expected[i]).size());
    }
}

TEST(SquareFaceTheme, AHitJoltsTheFaceForItsFirst140Ms) {
    SquareState state = face_state();
    square_on_hit(state, PAD_808, 1000, 1); // repeat 0: one row down
    EXPECT_EQ(lit_cells(frame_at(state, 1139)),
              cells_of(shifted_points(face_points("happy", "happy", "small"), 0, 1)));
    EXPECT_EQ(lit_cells(frame_at(state, 1140)), cells_of(face_points("happy", "happy", "small")));
    square_on_hit(state, PAD_808, 1200, 1); // repeat 1: one column left
    EXPECT_EQ(lit_cells(frame_at(state, 1200)),
              cells_of(shifted_points(face_points("happy", "happy", "grin"), -1, 0)));
}

TEST(SquareFaceTheme, ARollShowsStarEyesAndTheFaceRestsAndBlinksAfterwards) {
    SquareState state = face_state();
    for (int i = 0; i < 5; ++i)
        square_on_hit(state, PAD_KICK, 1000 + 100 * i, 1);
    // Five kicks 100 ms apart are enough for a roll. Without one the star eyes below could not be
    // expected, so the test stops here if it is missing.
    ASSERT_TRUE(state.roll);
    EXPECT_EQ(lit_cells(frame_at(state, 1600)), cells_of(face_points("star", "star", "grin")));

    // 450 ms after the last hit the resting face is back, in the last pad's colour.
    const SquareFrame rest = frame_at(state, 3800);
    EXPECT_EQ(lit_cells(rest, PAD_COLORS[PAD_KICK]), cells_of(face_points("open", "open", "small")));
    // Blinks follow a 3600 ms cycle: this time is 139 ms into a cycle and finds the eyes closed,
    // while 3800 above is 200 ms into one and finds them open.
    EXPECT_EQ(lit_cells(frame_at(state, 3600 * 2 + 139)), cells_of(face_points("closed", "closed", "small")));
}

TEST(SquareFaceTheme, BeforeAnyHitTheFaceIsGreyAndItSleepsWithZLetters) {
    SquareState state = new_square_state(0, SEED);
    set_square_theme(state, SquareTheme::Face);
    const SquareFrame first = frame_at(state, 500);
    EXPECT_EQ(lit_cells(first, FACE_GREY), cells_of(face_points("open", "open", "small")));

    const SquareFrame asleep = frame_at(state, 1001);
    EXPECT_EQ(state.mood, FaceMood::Normal); // only the Ripples theme records sleep
    const CellSet grey = lit_cells(asleep, SLEEP_GREY);
    // Equal counts mean that every lit cell is in the sleep colour. The loop then asks only that
    // the face is among them, because the Z letters light further cells.
    EXPECT_EQ(grey.size(), lit_cells(asleep).size());
    for (auto cell : cells_of(sleeping_face_cells(1001)))
        EXPECT_TRUE(grey.contains(cell));
    // The brightness swings between 0.45 and 0.75; at 1001 ms it is close to the top, about 0.749.
    // The cell read below is column 3, row 7, one end of a closed eye.
    const double breath = 0.45 + 0.3 * (0.5 + 0.5 * std::sin(1001.0 / 700));
    EXPECT_DOUBLE_EQ(asleep[7 * 16 + 3].alpha, breath);

    // A hit wakes it with the startled face in the pad's colour, for 900 ms.
    square_on_hit(state, PAD_CLAP, 9000, 1);
    EXPECT_EQ(lit_cells(frame_at(state, 9100)), cells_of(wake_face_points(100)));
    EXPECT_EQ(lit_cells(frame_at(state, 9899), PAD_COLORS[PAD_CLAP]), cells_of(wake_face_points(899)));
    EXPECT_EQ(lit_cells(frame_at(state, 9900)), cells_of(face_points("open", "open", "small")));
}

TEST(SquareFaceTheme, AnAsleepMoodFromRipplesTurnsNormalOnTheFirstFaceFrame) {
    SquareState state = new_square_state(0, SEED);
    // The frame is drawn only for its effect on the state: falling asleep is recorded while
    // drawing, so without this call there would be no Asleep mood to clear.
    frame_at(state, 2000);
    ASSERT_EQ(state.mood, FaceMood::Asleep);
    set_square_theme(state, SquareTheme::Face);
    frame_at(state, 2016);
    EXPECT_EQ(state.mood, FaceMood::Normal);
}

} // namespace
