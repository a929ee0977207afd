/*
 * Drives the Runner theme with hits and frames, then checks its scenery list, its scroll and the
 * creature's pose. Hits add items or set a pose and a scroll target; drawing a frame moves the
 * scroll and the items, and removes finished ones. Since movement depends on the time between
 * frames, the order and spacing of frame_at calls matter as much as the hits. Poses are compared
 * as cell sets against small text sprites.
 */
#include "square_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

SquareState runner_state() {
    SquareState state = new_square_state(0, SEED);
    // A new state counts as idle since -6000, so a first hit at 1100 would come after 7100 ms and
    // wake the display. Counting from 0 keeps waking and sleeping out of tests that are not about
    // them.
    state.idle_since_ms = 0;
    set_square_theme(state, SquareTheme::Runner);
    return state;
}

// Kinds are plain numbers. The tests below count 0 for the sun, 4 for sprouts, 5 for gems and 6
// for bombs.
std::size_t count_kind(const SquareState& state, int kind) {
    return std::size_t(std::count_if(state.runner_items.begin(), state.runner_items.end(),
                                     [kind](const RunnerItem& i) { return i.kind == kind; }));
}

// The creature's cells: the body grey in columns 1..6, plus the eye.
CellSet creature(const SquareFrame& frame) {
    CellSet cells;
    for (auto cell : lit_cells(frame))
        if (cell.first >= 1 && cell.first <= 6) {
            // The colour check leaves out other things drawn in these columns. It also leaves out
            // the sleeping body, which is SLEEP_GREY, so this helper only suits a creature that is
            // awake.
            const std::uint32_t c = frame[cell_index(cell.first, cell.second)].colour;
            if (c == FACE_GREY || c == EYE_BLACK)
                cells.insert(cell);
        }
    return cells;
}

using Sprite = std::vector<std::string_view>;

// The first character stands for column 1. With top 9, ".####." in the first row gives columns
// 2..5 of row 9. Bytes are counted as columns, so the sprites must be plain ASCII.
CellSet sprite_cells(const Sprite& rows, int top) {
    CellSet cells;
    int row = top;
    for (std::string_view text : rows) {
        for (std::size_t k = 0; k < text.size(); ++k)
            if (text[k] == '#')
                cells.insert({1 + int(k), row});
        ++row;
    }
    return cells;
}

TEST(SquareRunner, TheFirstFrameMovesNothingAndLaterFramesAtMostFiftyMs) {
    SquareState state = runner_state();
    square_on_hit(state, PAD_SHAKER, 1000, 1);
    // The first frame has no earlier one to measure from, so it only starts the frame clock.
    frame_at(state, 1000);
    EXPECT_EQ(state.runner_items[0].x, 14);
    EXPECT_EQ(state.runner_scroll, 0);
    // A second later, the scroll moves only as far as 50 ms allow: 0.6 of the way to the target.
    frame_at(state, 2000);
    // One hit put the target at 1, so 0.6 of the way is 0.6, and the item moves left by the same
    // amount: 14 - 0.6 = 13.4.
    EXPECT_DOUBLE_EQ(state.runner_scroll, 0.6);
    EXPECT_DOUBLE_EQ(state.runner_items[0].x, 13.4);

    // A theme switch resets the scroll, target and scenery; the frame clock stays.
    set_square_theme(state, SquareTheme::Fireworks);
    set_square_theme(state, SquareTheme::Runner);
    EXPECT_TRUE(state.runner_items.empty());
    EXPECT_EQ(state.runner_scroll, 0);
    EXPECT_EQ(state.runner_target, 0);
    EXPECT_EQ(state.runner_steps, 1u);
    square_on_hit(state, PAD_KICK, 9000, 1);
    frame_at(state, 9000);
    // Scrolling on the very first frame after the switch shows that the clock was kept; a fresh
    // one would have left the scroll at 0.
    EXPECT_DOUBLE_EQ(state.runner_scroll, 0.6);
}

TEST(SquareRunner, SproutsAndGemsWaitForTheirTurn) {
    SquareState state = runner_state();
    double now = 1000;
    square_on_hit(state, PAD_SHAKER, now, 1);
    square_on_hit(state, PAD_RIM, now, 1);
    // The first sprout and gem are still too far right, so this second pair adds nothing. Each
    // kind waits for its own predecessor.
    square_on_hit(state, PAD_SHAKER, now += 50, 1);
    square_on_hit(state, PAD_RIM, now, 1);
    EXPECT_EQ(count_kind(state, 4), 1u);
    EXPECT_EQ(count_kind(state, 5), 1u);

    // Kick hits scroll the scenery left until the sprout passes x 9 and the creature strikes the gem.
    while (state.runner_items[1].x >= 6.5) {
        // Each pass plays one Kick and draws six frames over 80 ms, before the next Kick at 100
        // ms. The gaps stay below the 50 ms cap, so no movement is lost to it.
        square_on_hit(state, PAD_KICK, now += 100, 1);
        for (int f = 0; f < 6; ++f)
            frame_at(state, now + 16 * f);
    }
    // The loop stops once the gem is left of 6.5; one more frame makes sure that the strike has
    // been recorded.
    frame_at(state, now += 100);
    EXPECT_TRUE(state.runner_items[1].hit);
    EXPECT_LE(state.runner_items[0].x, 9);
    square_on_hit(state, PAD_SHAKER, now += 10, 1);
    square_on_hit(state, PAD_RIM, now, 1);
    // The passed sprout and the struck gem are still in the list, so what frees the turn is the
    // older item's progress and not its removal.
    EXPECT_EQ(count_kind(state, 4), 2u);
    EXPECT_EQ(count_kind(state, 5), 2u);
}

TEST(SquareRunner, TheThirtyThirdItemPushesOutTheOldest) {
    SquareState state = runner_state();
    // No frame is drawn, so nothing can expire: only the cap of 32 can have removed the Clap at
    // 1000.
    for (int i = 0; i < 33; ++i)
        square_on_hit(state, PAD_CLAP, 1000 + i, 1);
    ASSERT_EQ(state.runner_items.size(), 32u);
    EXPECT_EQ(state.runner_items.front().spawn_ms, 1001);
    EXPECT_EQ(state.runner_items.back().spawn_ms, 1032);
}

TEST(SquareRunner, AHatLightsTheSunOnceAndRelightsIt) {
    SquareState state = runner_state();
    square_on_hit(state, PAD_HAT, 1000, 1);
    square_on_hit(state, PAD_HAT, 3000, 1);
    ASSERT_EQ(count_kind(state, 0), 1u);
    // Relighting keeps the one sun and sets its start 200 ms before the hit, while hat_ms holds
    // the true time. The 1300 ms of light count from 2800, so the sun is out at 4100.
    EXPECT_EQ(state.runner_items[0].spawn_ms, 2800);
    EXPECT_EQ(state.hat_ms, 3000);
    const SquareFrame flare = frame_at(state, 3050);
    EXPECT_EQ(flare[cell_index(12, 0)].colour, PAD_COLORS[PAD_HAT]); // a ray
    EXPECT_NEAR(flare[cell_index(12, 3)].alpha, 0.95, 1e-12);
    EXPECT_NEAR(frame_at(state, 3500)[cell_index(12, 3)].alpha, 0.7, 1e-12);
    EXPECT_FALSE(frame_at(state, 4100)[cell_index(12, 3)].lit); // faded out after 1300 ms
}

TEST(SquareRunner, KickCrouchesSnareJumpsAndAKickDuringAJumpKeepsRunning) {
    const Sprite running_even = {".####.", "###.##", "######", "######", "#.##.#"};
    const Sprite crouching = {"......", ".####.", "###.##", "######", "#.##.#"};

    SquareState crouch = runner_state();
    square_on_hit(crouch, PAD_KICK, 1100, 1);
    const SquareFrame low = frame_at(crouch, 1150);
    EXPECT_EQ(creature(low), sprite_cells(crouching, 9));
    // The sprites mark the eye as "#" like the body, so its colour needs a check of its own.
    EXPECT_EQ(low[cell_index(5, 11)].colour, EYE_BLACK);

    SquareState jump = runner_state();
    square_on_hit(jump, PAD_SNARE, 1000, 1);
    square_on_hit(jump, PAD_KICK, 1100, 1);
    const SquareFrame high = frame_at(jump, 1150); // lift round(3 sin(150 / 360 π)) = 3
    // The lift of 3 raises the top from row 9 to row 6. The running sprite, not the crouching one,
    // shows that the Kick at 1100 was ignored in mid-jump.
    EXPECT_EQ(creature(high), sprite_cells(running_even, 6));
    EXPECT_EQ(high[cell_index(5, 7)].colour, EYE_BLACK);
}

TEST(SquareRunner, TheCreatureStandsWhenLeftAloneAndSleepsWithZLetters) {
    const Sprite standing = {"......", ".####.", "###.##", "######", "######"};
    SquareState state = runner_state();
    square_on_hit(state, PAD_KICK, 1000, 1);
    EXPECT_EQ(creature(frame_at(state, 3500)), sprite_cells(standing, 9));

    // The last hit was at 1000, so this is 7001 ms of idling, just past the limit.
    const SquareFrame asleep = frame_at(state, 8001);
    EXPECT_EQ(asleep[cell_index(2, 11)].colour, SLEEP_GREY);
    EXPECT_EQ(asleep[cell_index(2, 11)].alpha, 0.6);
    EXPECT_EQ(asleep[cell_index(5, 11)].colour, EYE_BLACK);
    bool z_letters = false;
    for (auto [column, row] : lit_cells(asleep, SLEEP_GREY))
        z_letters = z_letters || column > 7;
    EXPECT_TRUE(z_letters);

    // The waking hit makes it hop.
    square_on_hit(state, PAD_RIM, 9000, 1);
    EXPECT_EQ(state.runner_woke_ms, 9000);
    // Starts below any row of the grid, so a frame without the creature fails the check.
    int top = 99;
    for (auto [column, row] : lit_cells(frame_at(state, 9260), FACE_GREY))
        top = std::min(top, row);
    EXPECT_EQ(top, 9 - 2); // halfway through the hop, two rows up
}

TEST(SquareRunner, BombsFallAndBlastAHalfRingOnTheGround) {
    SquareState state = runner_state();
    square_on_hit(state, PAD_808, 1000, 1);
    const SquareFrame falling = frame_at(state, 1130); // a = round(7 − 2) = 5
    EXPECT_EQ(falling[cell_index(12, 2)].colour, PAD_COLORS[PAD_808]);
    EXPECT_EQ(falling[cell_index(12, 5)].colour, lighten(PAD_COLORS[PAD_808], 0.35));
    const SquareFrame blast = frame_at(state, 1000 + 260 + 260);
    for (auto [column, row] : lit_cells(blast, PAD_COLORS[PAD_808]))
        EXPECT_TRUE(row >= 7 && row <= 13);
    // Without this the loop above would pass on a frame with no blast at all.
    EXPECT_FALSE(lit_cells(blast, PAD_COLORS[PAD_808]).empty());
    // Finished items leave when a frame is drawn, so the count is only right after this call.
    frame_at(state, 1801);
    EXPECT_EQ(count_kind(state, 6), 0u);
}

} // namespace
