// The display's cells: the overlays laid over the theme, the transitions that start them, and how
// cells are painted.
#include "ui_test_support.h"

#include "model/model.h"

#include <gtest/gtest.h>

namespace {

using model::RecordState;
using ui::display_cells;

std::uint32_t rgb(const square::SquareCell& c) {
    return c.colour;
}

int lit_count(const square::SquareFrame& cells) {
    int n = 0;
    for (const auto& c : cells)
        n += c.lit;
    return n;
}

// Takes the row first, unlike square::cell_index, which takes the column first. Indices are not
// checked.
const square::SquareCell& at(const square::SquareFrame& cells, int row, int column) {
    return cells[std::size_t(row * 16 + column)];
}

// A model whose theme shows nothing of its own: the Ripples theme without hits is dark while its
// face is awake, and this square was "played" so far in the future that it never falls asleep.
class DisplayTest : public ::testing::Test {
  protected:
    // Fixed seeds keep the theme and the confetti the same from run to run.
    DisplayTest() {
        model.lit = true;
        model.square_state = square::new_square_state(0, 3);
        model.square_state.idle_since_ms = 1e9;
        model.overlay.confetti_rng = square::seeded_xorshift(5);
    }

    // Drawing is not a pure read: it compares the model with what the previous frame saw and
    // starts overlays on a change. Tests therefore draw a frame after setting a state, even when
    // they ignore the result, so that the next change is noticed and timed.
    square::SquareFrame frame(double now) { return display_cells(model, now); }

    model::Model model;
};

TEST_F(DisplayTest, CountInDigitDropsInFromAboveAndSettles) {
    model.record_state = RecordState::CountIn;
    const square::SquareFrame dark = frame(10000);
    EXPECT_EQ(lit_count(dark), 0) << "digit 0 replaces the theme with a dark display";

    model.count_in_digit = 1;
    const double changed = 10500;
    struct Step {
        double after;
        int offset;
    };
    // The digit is 14 rows high from its row offset o; rows above the display are cut off.
    for (const Step s : {Step{0, -2}, Step{15, -2}, Step{16, -1}, Step{45, -1}, Step{46, 0}, Step{75, 0},
                         Step{76, 1}, Step{500, 1}}) {
        const square::SquareFrame cells = frame(changed + s.after);
        SCOPED_TRACE(s.after);
        int top = 16, bottom = -1;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c)
                if (at(cells, r, c).lit) {
                    top = std::min(top, r);
                    bottom = std::max(bottom, r);
                }
        // At offset -2 two rows are cut off and the digit covers rows 0 to 11; settled at offset 1
        // it covers 1 to 14.
        EXPECT_EQ(top, std::max(s.offset, 0));
        EXPECT_EQ(bottom, s.offset + 13);
        EXPECT_EQ(rgb(at(cells, s.offset + 12, 5)), 0xFF5526u) << "the foot of the 1";
        EXPECT_EQ(at(cells, s.offset + 12, 5).alpha, 1.0);
    }
    // One glyph cell is drawn as a block of 2 by 2 display cells.
    EXPECT_EQ(lit_count(frame(changed + 600)), 4 * 10) << "digit 1 has ten lit glyph cells";

    model.count_in_digit = 3;
    // This frame picks up the new digit; the one checked comes 100 ms later, when the drop is over
    // and the digit's top is at row 1.
    frame(11200);
    EXPECT_EQ(rgb(at(frame(11300), 1, 3)), 0xFFE42Fu);
}

TEST_F(DisplayTest, CancelledCountInStartsNothingAndAStoppedRecordingThrowsConfetti) {
    model.record_state = RecordState::CountIn;
    frame(1000);
    model.record_state = RecordState::Idle;
    EXPECT_EQ(lit_count(frame(1100)), 0);
    EXPECT_TRUE(model.overlay.confetti.empty());
    EXPECT_TRUE(model.overlay.picture.empty());
    // -1e9 marks an overlay that has not been started.
    EXPECT_EQ(model.overlay.confetti_started_ms, -1e9);

    model.record_state = RecordState::Recording;
    frame(2000);
    model.record_state = RecordState::TakeReady;
    frame(9000);
    ASSERT_EQ(model.overlay.confetti.size(), 64u);
    EXPECT_EQ(model.overlay.confetti_started_ms, 9000);
    // The first four particles start on the top, bottom, left and right edges. Negative speeds
    // point up and left.
    const model::ConfettiParticle& first = model.overlay.confetti[0];
    EXPECT_EQ(first.row, 0);
    EXPECT_EQ(first.column, 0);
    EXPECT_LT(first.row_speed, -2 + 1e-12);
    EXPECT_GE(first.row_speed, -7);
    // The centre lies between columns 7 and 8, so column 0 is 7.5 to its left; times 0.4 that
    // gives a speed of -3 or faster to the left.
    EXPECT_LE(first.column_speed, -7.5 * 0.4) << "column 0 flies left";
    EXPECT_EQ(model.overlay.confetti[1].row, 15);
    EXPECT_EQ(model.overlay.confetti[2].column, 0);
    EXPECT_LT(model.overlay.confetti[2].column_speed, 0);
    EXPECT_EQ(model.overlay.confetti[3].column, 15);
    EXPECT_GT(model.overlay.confetti[3].column_speed, 0);

    // The same time again: the state has not changed since the last frame, so the confetti is not
    // thrown anew.
    const square::SquareFrame burst = frame(9000);
    EXPECT_GT(lit_count(burst), 0);
    for (const auto& c : burst) {
        if (c.lit) {
            EXPECT_EQ(c.colour, ui::RECORD_RED);
        }
    }
    EXPECT_GT(lit_count(frame(9000 + 1099)), 0);
    EXPECT_EQ(lit_count(frame(9000 + 1100)), 0) << "the confetti is gone after 1100 ms";
}

TEST_F(DisplayTest, RecordingFlashesThenKeepsARedTopRow) {
    model.record_state = RecordState::Recording;
    const square::SquareFrame flash = frame(5000 + 0);
    EXPECT_EQ(lit_count(flash), 256);
    const square::SquareFrame later = frame(5100);
    // Row 8 shows the flash alone, at 0.135 after 100 ms, while the top row already has its steady
    // 0.3.
    EXPECT_NEAR(at(later, 8, 8).alpha, 0.75 * 0.18, 1e-12);
    EXPECT_NEAR(at(later, 0, 4).alpha, 0.3, 1e-12);
    EXPECT_EQ(rgb(at(later, 0, 4)), ui::RECORD_RED);

    model.metronome = true;
    model.last_beat_ms = 5900;
    const square::SquareFrame beat = frame(6000);
    // 100 ms after a beat the metronome lifts the top row from 0.3 to 0.42.
    EXPECT_NEAR(at(beat, 0, 0).alpha, 0.3 + 0.2 * 0.6, 1e-12);
    EXPECT_FALSE(at(beat, 8, 8).lit) << "the flash is over";

    model.record_state = RecordState::Idle;
    // Lets the display see the change to Idle. The frame checked comes 1200 ms later, longer than
    // the 1100 ms that confetti lasts.
    frame(6000);
    const square::SquareFrame idle = frame(7200);
    EXPECT_EQ(rgb(at(idle, 0, 3)), ui::RING_WHITE) << "the metronome's white row";
    EXPECT_NEAR(at(idle, 0, 3).alpha, 0.05, 1e-12);
}

TEST_F(DisplayTest, TakePictureSpreadsOverAtLeastHalfASecondAndCollapsesIntoADot) {
    model.record_state = RecordState::TakeReady;
    frame(1000);
    model.loop_length = 0.2;
    // The loop of 0.2 s is stretched to T = 0.5 s. Hits at 0 and 0.01 s both fall in column 0
    // (0.01 / 0.5 · 16 = 0.32), and the one at 0.3 s gives 9.6, cut to 9.
    model.dropped_take = {{6, 0.0, 100, 1}, {6, 0.01, 100, 1}, {3, 0.3, 100, 1}};
    model.record_state = RecordState::Idle;
    frame(2000);
    const std::vector<model::PictureCell>& picture = model.overlay.picture;
    ASSERT_EQ(picture.size(), 3u) << "two Kick hits in one column share their two cells";
    EXPECT_EQ(picture[0].row, 14);
    EXPECT_EQ(picture[1].row, 15);
    EXPECT_EQ(picture[0].column, 0);
    EXPECT_EQ(picture[2].row, 5);
    EXPECT_EQ(picture[2].column, 9) << "0.3 s of T = 0.5 s is column 9";
    EXPECT_EQ(picture[2].colour, square::PAD_COLORS[3]);

    EXPECT_NEAR(at(frame(2060), 14, 0).alpha, 0.5, 1e-12) << "fading in";
    // 700 ms after the start just the four centre cells are left. Their alpha, about 0.889, is 20
    // ms into a fade of 180 ms, which ends at 860 ms, before the dark frame at 900 ms.
    const square::SquareFrame dot = frame(2700);
    EXPECT_EQ(lit_count(dot), 4);
    for (const auto& [r, c] : {std::pair{7, 7}, {7, 8}, {8, 7}, {8, 8}}) {
        EXPECT_EQ(rgb(at(dot, r, c)), 0x8A8A8Au);
        EXPECT_NEAR(at(dot, r, c).alpha, 1 - 20.0 / 180, 1e-12);
    }
    EXPECT_EQ(lit_count(frame(2900)), 0) << "dark before the theme comes back";
}

TEST_F(DisplayTest, DroppingAnEmptyTakeOrCancellingShowsNoPicture) {
    model.record_state = RecordState::TakeReady;
    frame(1000);
    // No take was put into the model, so the change to Idle leaves the picture's start time
    // untouched.
    model.record_state = RecordState::Idle;
    frame(2000);
    EXPECT_EQ(model.overlay.picture_started_ms, -1e9);
}

TEST_F(DisplayTest, VolumeMeterHidesEverythingElse) {
    // A count-in digit is active on purpose: the exact cell count below fails if any of it shows
    // through the meter.
    model.record_state = RecordState::CountIn;
    model.count_in_digit = 2;
    frame(1000);
    model.volume = 0.5;
    model.volume_drag = true;
    const square::SquareFrame meter = frame(1100);
    int on_bars = 0;
    for (int j = 0; j < 8; ++j) {
        // Bars stand in the odd columns with their foot in row 14. Their tops are at rows 12, 10,
        // 9, 7, 6, 4, 3 and 1, which gives the heights 3, 5, 6, 8, 9, 11, 12 and 14 summed below.
        const int top = 12 - int(std::round(11.0 * j / 7));
        EXPECT_TRUE(at(meter, 14, 2 * j + 1).lit);
        EXPECT_TRUE(at(meter, top, 2 * j + 1).lit) << "bar " << j;
        if (top > 0) {
            EXPECT_FALSE(at(meter, top - 1, 2 * j + 1).lit) << "bar " << j;
        }
        on_bars += rgb(at(meter, 14, 2 * j + 1)) == ui::RING_WHITE;
    }
    // At volume 0.5 half of the eight bars are white. The others are lit too, in another colour,
    // so lit_count covers the full meter.
    EXPECT_EQ(on_bars, 4);
    EXPECT_EQ(lit_count(meter), 3 + 5 + 6 + 8 + 9 + 11 + 12 + 14);

    model.volume_drag = false;
    model.volume_change_ms = 2000;
    model.muted = true;
    EXPECT_EQ(lit_count(frame(2899)), lit_count(meter)) << "also while muted, for 900 ms";
    // With the meter gone the count-in digit shows again, so the two counts differ.
    EXPECT_NE(lit_count(frame(2900)), lit_count(meter));
}

// The display's commands: the clip layer, the background and the 256 cells.
std::vector<draw::FillPath> cell_fills(model::Model& model, double now) {
    draw::DisplayList list;
    ui::draw_display(list, ui_test::fonts(), model, ui::TALL_LAYOUT, now);
    std::vector<draw::FillPath> fills;
    // Skips the layer and the background. std::get throws if a command in the cell range is
    // something other than a filled path.
    for (std::size_t i = 2; i < 2 + 256; ++i)
        fills.push_back(std::get<draw::FillPath>(list.commands[i]));
    EXPECT_TRUE(std::holds_alternative<draw::PushLayer>(list.commands[0]));
    EXPECT_TRUE(std::holds_alternative<draw::PopLayer>(list.commands.back()));
    return fills;
}

TEST_F(DisplayTest, CellsFadeIntoTheDarkCellAndTurnGreyWhenUnlit) {
    model.volume = 1;
    model.volume_drag = true; // every bar on, opaque 0xEDEDED; the rest off
    std::vector<draw::FillPath> fills = cell_fills(model, 1000);
    EXPECT_EQ(fills[14 * 16 + 1].colour, draw::rgb_hex(0xEDEDED));
    EXPECT_EQ(fills[0].colour, draw::rgb_hex(0x1F1F1F));
    // Sixteen cells with 1 px gaps span 304 px, so the pitch is 305 / 16 = 19.0625. Cell 17 is row
    // 1, column 1: it runs from 31.0625 to 49.125 on both axes.
    const double q = (304 + 1) / 16.0;
    const draw::Rect cell = draw::path_bounds(fills[17].path);
    EXPECT_NEAR(cell.x0, 12 + q, 1e-9);
    EXPECT_NEAR(cell.y0, 12 + q, 1e-9);
    EXPECT_NEAR(cell.x1, 12 + 2 * q - 1, 1e-9);
    EXPECT_NEAR(cell.y1, 12 + 2 * q - 1, 1e-9);

    // The meter must go first, since it would hide the recording flash.
    model.volume_drag = false;
    model.record_state = RecordState::Recording;
    // Starts the flash at 2000 and discards the result; the cells checked are drawn 100 ms into
    // it.
    cell_fills(model, 2000);
    fills = cell_fills(model, 2100);
    // Red at alpha 0.135 over the dark cell: round(255 · 0.135 + 31 · 0.865) = 61, and so on.
    EXPECT_EQ(fills[8 * 16].colour, draw::rgb_hex(0x3D2521));

    model.lit = false;
    model.record_state = RecordState::Idle;
    model.volume_drag = true;
    draw::DisplayList list;
    ui::draw_display(list, ui_test::fonts(), model, ui::TALL_LAYOUT, 3000);
    // An unlit display dims the whole layer, in addition to turning each cell's colour grey.
    EXPECT_FLOAT_EQ(std::get<draw::PushLayer>(list.commands[0]).alpha, 0.32f);
    EXPECT_EQ(std::get<draw::FillPath>(list.commands[2 + 14 * 16 + 1]).colour, draw::rgb_hex(0xEDEDED))
        << "a grey stays itself";
    // The confetti's first frame is opaque red: unlit, round(54.213 + 55.070 + 3.321) = 113.
    model.volume_drag = false;
    model.record_state = RecordState::Recording;
    // Makes the display see Recording, so that the draw at 5000 notices the stop and starts the
    // confetti in that very frame.
    frame(4000);
    model.record_state = RecordState::TakeReady;
    // draw_display appends, so without this the indices below would still read the earlier frame.
    list.commands.clear();
    ui::draw_display(list, ui_test::fonts(), model, ui::TALL_LAYOUT, 5000);
    int red = 0;
    for (std::size_t i = 2; i < 2 + 256; ++i) {
        const draw::Rgba c = std::get<draw::FillPath>(list.commands[i]).colour;
        if (c != draw::rgb_hex(0x1F1F1F)) {
            EXPECT_EQ(c, draw::rgb_hex(0x717171));
            ++red;
        }
    }
    // Without a confetti cell the colour check above would never have run.
    EXPECT_GT(red, 0);
}

TEST_F(DisplayTest, ThemeBannerShowsForJustUnderOneAndAHalfSeconds) {
    // Uses a new list each time, so the count is that of a single frame; the banner is recognised
    // by its extra commands.
    const auto commands = [&](double now) {
        draw::DisplayList list;
        ui::draw_display(list, ui_test::fonts(), model, ui::TALL_LAYOUT, now);
        return list.commands.size();
    };
    const std::size_t plain = commands(20000);
    // The clip layer, the background, 256 cells and the layer's end.
    EXPECT_EQ(plain, 2u + 256 + 1) << "no banner at start";
    model.theme_change_ms = 20000;
    EXPECT_GT(commands(20500), plain);
    // The banner is complete up to 1399 ms and gone at 1400. A time before the change shows none
    // either, so a negative age does not count as recent.
    EXPECT_EQ(commands(20000 + 1399), commands(20500));
    EXPECT_EQ(commands(20000 + 1400), plain);
    EXPECT_EQ(commands(19999), plain);
}

} // namespace
