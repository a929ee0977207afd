/*
 * Checks two painting helpers against tables of cases. pad_glow must fall in a straight line from
 * a hit's strength to zero, and paint_sprite_rows must put each character in the right cell at the
 * right level. Painted frames are turned into text with picture(), where an upper-case letter
 * means an alpha of at least 0.5 and a lower-case one less, so a case checks place, colour and
 * rough level together.
 */
#include "square/scene_paint.h"
#include "square_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

TEST(SquareScenePaint, PadGlowFallsFromTheHitsStrengthToZeroOverItsLength) {
    PadTimes last = never_hit();
    PadStrengths strength{};
    last[PAD_SNARE] = 1000;
    strength[PAD_SNARE] = 0.5;
    last[PAD_KICK] = 1000; // a hit whose strength is not known glows fully
    struct Case {
        int pad;
        double now_ms;
        double glow;
    };
    // Glow is strength times the share of the 160 ms left: 0.5 * (1 - 80 / 160) = 0.25 for the
    // Snare, 1 * (1 - 40 / 160) = 0.75 for the Kick. A time before the hit gives the full
    // strength, and a pad never hit gives 0.
    const Case cases[] = {
        {PAD_HAT, 1000, 0},   {PAD_SNARE, 1000, 0.5}, {PAD_SNARE, 1080, 0.25}, {PAD_SNARE, 1160, 0},
        {PAD_SNARE, 5000, 0}, {PAD_SNARE, 900, 0.5},  {PAD_KICK, 1040, 0.75},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(pad_glow(c.now_ms, last, strength, c.pad, 160), c.glow)
            << "pad " << c.pad << " at " << c.now_ms;
}

TEST(SquareScenePaint, SpriteRowsPaintHashPlusAndEyeCellsWhereTheyRound) {
    const Legend legend = {{0xFF5526, 'R'}, {EYE_BLACK, 'e'}};
    struct Case {
        const char* what;
        std::vector<std::string_view> rows;
        double row_offset;
        double column_offset;
        double level;
        bool mirrored;
        std::string top_rows; // rows 0..2 of the picture
    };
    // In the first case row 0.5 rounds to 1 and column 1.5 to 2. At level 0.8 "#" shows as R,
    // while "+" gets 0.55 * 0.8 = 0.44 and shows as r. The dim cases bracket the cut-off: 0.03
    // paints and 0.02 does not, so "+" at 0.55 * 0.03 = 0.0165 is dropped.
    const Case cases[] = {
        {"offsets round half up",
         {"#+e.#"},
         0.5,
         1.5,
         0.8,
         false,
         "................\n..Rre.R.........\n................\n"},
        {"mirrored from the row's end",
         {"#+e.#"},
         0.5,
         1.5,
         0.8,
         true,
         "................\n..R.erR.........\n................\n"},
        {"a multi-byte character is one column",
         {"\xC3\xA9#", "#"},
         0,
         0,
         1,
         false,
         ".R..............\nR...............\n................\n"},
        {"rows and columns off the grid are skipped",
         {"##", "##"},
         -1,
         -1,
         1,
         false,
         "R...............\n................\n................\n"},
        {"a dim level paints # but not +",
         {"#+"},
         0,
         0,
         0.03,
         false,
         "r...............\n................\n................\n"},
        {"a level of 0.02 paints no colour, eyes still",
         {"#+e"},
         0,
         0,
         0.02,
         false,
         "..e.............\n................\n................\n"},
    };
    for (const Case& c : cases) {
        SquareFrame frame{};
        paint_sprite_rows(frame, c.rows, c.row_offset, c.column_offset, 0xFF5526, c.level, c.mirrored);
        // A picture line is 16 cells and a newline, so 3 * 17 characters are rows 0..2; lower rows
        // are not compared.
        EXPECT_EQ(picture(frame, legend).substr(0, 3 * 17), c.top_rows) << c.what;
    }

    // "#" at its level capped at 1, "+" at 0.55 of it.
    SquareFrame frame{};
    // The cap applies after scaling: "+" gets 0.55 * 1.5 = 0.825, where a level capped first would
    // give 0.55.
    paint_sprite_rows(frame, std::vector<std::string_view>{"#+"}, 0, 0, 0xFF5526, 1.5, false);
    EXPECT_DOUBLE_EQ(frame[cell_index(0, 0)].alpha, 1);
    EXPECT_DOUBLE_EQ(frame[cell_index(1, 0)].alpha, 0.825);
}

} // namespace
