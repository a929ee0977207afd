/*
 * Plays timed pad hits through the Drummer theme and checks the one frame drawn at a chosen
 * moment, so what counts in each expectation is the milliseconds since the hit. Whole pictures are
 * compared where the shape matters: KIT turns colours into letters, and IDLE is the drawing the
 * kit settles back to. Tables of single cells take over where one spot or an exact colour is
 * enough. Many times stand in pairs on both sides of a limit, such as 1149 and 1150 around the 150
 * ms of a stick stroke, so a changed duration fails at that edge.
 */
#include "square_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

// A dim cell is drawn with the small form of its letter: the top cymbal at alpha 0.6 comes out as
// Y, the bottom one at 0.4 as y. Glowing changes the colour itself and not the alpha, so the
// lightened bass drum needs a letter of its own next to the plain one.
const Legend KIT = {
    {FACE_GREY, 'W'},              // the player and the sticks
    {GROUND_GREY, 'D'},            // stands
    {EYE_BLACK, 'e'},              // the player's eyes
    {0xFFE42F, 'Y'},               // hi-hat
    {0x2261D2, 'S'},               // crash
    {0x9AD63B, 'G'},               // snare
    {0x5590EE, 'M'},               // rim
    {0xFF5526, 'R'},               // bass drum after a Kick, or before any hit
    {0x2A8650, 'B'},               // bass drum and ring after an 808
    {lighten(0x2A8650, 0.3), 'X'}, // the bass drum glowing after an 808
    {0xF9ECCF, 'C'},               // Clap flash
};

// Only one time is asked for, so back() is the only frame drawn. Two calls with the same hits are
// two separate playbacks, and no test depends on frames drawn by an earlier call.
SquareFrame drummer_at(const std::vector<TimedHit>& hits, double at_ms) {
    return play_frames(SquareTheme::Drummer, hits, {at_ms}).back();
}

// Each of the 16 rows is 16 letters plus a newline in the finished string, so row r starts at
// character r * 17. The substr calls below rely on this, for instance 9 * 17 for row 9.
const std::string IDLE = picture_rows({
    "................",
    ".YYYY......SSS..",
    ".yyyy..WWW...DS.",
    "..D...WWWWW..D..",
    "..D...WeWeW..D..",
    "..D...WWWWW..D..",
    "..D...WWWWW..D..",
    "..D..W.WWW.W.D..",
    ".GGGGW.....WMMM.",
    ".GGGG.......MMM.",
    ".D..D.RRRRR.D.D.",
    ".....RRRRRRR....",
    ".....RRR.RRR....",
    ".....RRRRRRR....",
    "......RRRRR.....",
    "................",
});

TEST(SquareDrummer, WithNoHitsThePlayerSitsAtTheIdleKitWithBothArmsResting) {
    EXPECT_EQ(picture(drummer_at({}, 900), KIT), IDLE);
    // The closed hi-hat is its plain yellow, the bottom cymbal dimmer than the top one.
    const SquareFrame idle = drummer_at({}, 900);
    // Exact alphas are checked because the letters Y and y only tell bright from dim and would
    // hide a small change.
    EXPECT_DOUBLE_EQ(idle[cell_index(1, 1)].alpha, 0.6);
    EXPECT_DOUBLE_EQ(idle[cell_index(1, 2)].alpha, 0.4);
}

TEST(SquareDrummer, AClapRaisesBothArmsAndFlashesTheTopRow) {
    // The strength is left out here, and the soft Clap at the end of the test passes 0.5 for it.
    // At 1000 ms the flash has had no time to fade, so that strength can be read straight from the
    // alpha.
    const std::vector<TimedHit> clap = {{1000, PAD_CLAP}};
    // At 20 ms the hands are up in columns 7 and 9 of row 0, with two flash cells outside each. A
    // quarter of the 260 ms flash is 65 ms, so at 100 ms the inner cells are gone and the outer
    // pair has moved from columns 5 and 11 to 4 and 12.
    EXPECT_EQ(picture(drummer_at(clap, 1020), KIT), picture_rows({
                                                        ".....CCW.WCC....",
                                                        ".YYYY..W.W.SSS..",
                                                        ".yyyy..WWW...DS.",
                                                        "..D...WWWWW..D..",
                                                        "..D...WeWeW..D..",
                                                        "..D...WWWWW..D..",
                                                        "..D....WWW...D..",
                                                        "..D....WWW...D..",
                                                        ".GGGG.......MMM.",
                                                        ".GGGG.......MMM.",
                                                        ".D..D.RRRRR.D.D.",
                                                        ".....RRRRRRR....",
                                                        ".....RRR.RRR....",
                                                        ".....RRRRRRR....",
                                                        "......RRRRR.....",
                                                        "................",
                                                    }));
    // After the first quarter only the outer pair of flashes is left, moving outward.
    EXPECT_EQ(picture(drummer_at(clap, 1100), KIT).substr(0, 17), "....C..W.W..C...\n");
    // The arms come down after 150 ms and the flash is gone after 260 ms.
    EXPECT_EQ(picture(drummer_at(clap, 1260), KIT), IDLE);
    // A soft Clap flashes dimmer.
    EXPECT_DOUBLE_EQ(drummer_at({{1000, PAD_CLAP, 0.5}}, 1000)[cell_index(5, 0)].alpha, 0.5);
}

TEST(SquareDrummer, An808DropsThePlayerARowAndSpreadsAGreenRingAroundTheBass) {
    const std::vector<TimedHit> boom = {{1000, PAD_808}};
    // The top of the head moves from row 2 to row 3 while the drum stays in place, glowing as X
    // inside the ring. By 1159 the ring has moved one column further out on each side and its
    // letters are small because it has faded, but the drum still glows.
    EXPECT_EQ(picture(drummer_at(boom, 1050), KIT), picture_rows({
                                                        "................",
                                                        ".YYYY......SSS..",
                                                        ".yyyy........DS.",
                                                        "..D....WWW...D..",
                                                        "..D...WWWWW..D..",
                                                        "..D...WeWeW..D..",
                                                        "..D...WWWWW..D..",
                                                        "..D...WWWW.W.D..",
                                                        ".GGGGW.WWW.WMMM.",
                                                        ".GGGGBB...BBMMM.",
                                                        ".D..DBXXXXXBD.D.",
                                                        "....BXXXXXXXB...",
                                                        "....BXXX.XXXB...",
                                                        "....BXXXXXXXB...",
                                                        "....BBXXXXXBB...",
                                                        ".....BB...BB....",
                                                    }));
    // The ring widens and fades; the player is back up after 160 ms.
    EXPECT_EQ(picture(drummer_at(boom, 1159), KIT).substr(9 * 17, 17 * 7), ".GGGGb.....bMMM.\n"
                                                                           ".D.bD.XXXXX.DbD.\n"
                                                                           "...b.XXXXXXX.b..\n"
                                                                           "...b.XXX.XXX.b..\n"
                                                                           "...b.XXXXXXX.b..\n"
                                                                           "...bb.XXXXX.bb..\n"
                                                                           "....bb.....bb...\n");
    // Row 2 is enough to tell the two positions apart: it holds the top of the head when the
    // player sits normally and has no W while he is dropped.
    EXPECT_EQ(picture(drummer_at(boom, 1160), KIT).substr(2 * 17, 17), ".yyyy..WWW...DS.\n");
}

// Hat, open hat and snare belong to the arm on the left of the picture; shaker, crash and rim to
// the one on the right. A hit must move its own arm and leave the other alone.
TEST(SquareDrummer, EachStickStrikesThePiecePlayedAndRestsAfter150Ms) {
    struct Case {
        int pad;
        int column; // where the stick's tip lights in the pad's colour
        int row;
    };
    const Case cases[] = {
        {PAD_HAT, 3, 2},     {PAD_OPEN_HAT, 3, 2}, {PAD_SNARE, 3, 8},
        {PAD_SHAKER, 14, 3}, {PAD_CRASH, 12, 2},   {PAD_RIM, 12, 8},
    };
    // At 1149 the stroke is 149 ms old and still shown; at 1150 both arms must be back. The tip is
    // recognised by the pad's colour lightened by 0.5, which sets it apart from the piece it
    // touches.
    for (const Case& c : cases) {
        const std::vector<TimedHit> hit = {{1000, c.pad}};
        const SquareFrame strike = drummer_at(hit, 1149);
        const SquareCell tip = strike[cell_index(c.column, c.row)];
        EXPECT_TRUE(tip.lit && tip.colour == lighten(PAD_COLORS[std::size_t(c.pad)], 0.5))
            << "pad " << c.pad << "\n"
            << picture(strike, KIT);
        // The other arm keeps resting.
        const bool left = c.column < 8;
        // Cells (5, 8) and (11, 8) are the ends of the resting arms. For a strike on the left,
        // with a column below 8, the right arm's cell is checked, and the other way round.
        EXPECT_TRUE(strike[cell_index(left ? 11 : 5, 8)].lit) << "pad " << c.pad << "\n"
                                                              << picture(strike, KIT);
        const SquareFrame rest = drummer_at(hit, 1150);
        EXPECT_TRUE(rest[cell_index(5, 8)].lit && rest[cell_index(11, 8)].lit) << "pad " << c.pad;
        // The colour is compared and not whether the cell is lit, because some tips land on a
        // piece of the kit. Cell (3, 8) is part of the snare and stays lit after the stick has
        // left it.
        EXPECT_NE(rest[cell_index(c.column, c.row)].colour, tip.colour) << "pad " << c.pad;
    }
}

TEST(SquareDrummer, PiecesMoveAndGlowForTheirOwnTimes) {
    struct Case {
        const char* what;
        std::vector<TimedHit> hits;
        double at_ms;
        int column;
        int row;
        bool lit;
        std::uint32_t colour; // when lit
    };
    // Struck pieces are brighter as well as moved: 0xBDE480 is the snare's 0x9AD63B taken about
    // 0.35 of the way to white. The colour matters for the snare and the rim on row 10, since a
    // stand fills those cells at rest. In the row with two hits, the Hat at 1100 turns the cymbal
    // yellow without ending the lift begun at 1000, so row 0 is still lit at 1200.
    const Case cases[] = {
        {"snare struck down onto row 10", {{1000, PAD_SNARE}}, 1060, 1, 10, true, 0xBDE480},
        {"snare leaves row 8 while struck", {{1000, PAD_SNARE}}, 1060, 1, 8, false, 0},
        {"snare back on row 8, cooled", {{1000, PAD_SNARE}}, 1070, 1, 8, true, 0x9AD63B},
        {"rim struck down onto row 10", {{1000, PAD_RIM}}, 1000, 14, 10, true, 0x91B7F4},
        {"rim leaves row 8 while struck", {{1000, PAD_RIM}}, 1000, 14, 8, false, 0},
        {"hat closes onto the bottom cymbal", {{1000, PAD_HAT}}, 1089, 1, 1, false, 0},
        {"hat opens again", {{1000, PAD_HAT}}, 1090, 1, 1, true, 0xFFE42F},
        {"open hat lifts to row 0, bright", {{1000, PAD_OPEN_HAT}}, 1149, 1, 0, true, lighten(0xEDEBE3, 0.3)},
        {"open hat lifts to row 0", {{1000, PAD_OPEN_HAT}}, 1299, 1, 0, true, 0xEDEBE3},
        {"open hat settles", {{1000, PAD_OPEN_HAT}}, 1300, 1, 0, false, 0},
        {"open hat colour stays", {{1000, PAD_OPEN_HAT}}, 1300, 1, 1, true, 0xEDEBE3},
        {"hat after open hat is yellow", {{1000, PAD_OPEN_HAT}, {1100, PAD_HAT}}, 1200, 1, 0, true, 0xFFE42F},
        {"crash frame B", {{1000, PAD_CRASH}}, 1070, 12, 1, true, 0x7AA0E4},
        {"crash frame B reaches column 14", {{1000, PAD_CRASH}}, 1070, 14, 1, true, 0x7AA0E4},
        {"crash frame A again", {{1000, PAD_CRASH}}, 1140, 14, 2, true, 0x2261D2},
        {"kick thumps for 110 ms", {{1000, PAD_KICK}}, 1109, 7, 2, false, 0},
        {"kick thump over", {{1000, PAD_KICK}}, 1110, 7, 2, true, FACE_GREY},
        {"kick ring", {{1000, PAD_KICK}}, 1060, 3, 12, true, 0xFF5526},
        {"no kick ring while the glow is above 0.9", {{1000, PAD_KICK}}, 1020, 4, 12, false, 0},
        {"kick ring starts", {{1000, PAD_KICK}}, 1030, 4, 12, true, 0xFF5526},
        {"shaker rattles", {{1000, PAD_SHAKER}}, 1050, 15, 4, true, 0xF4B1C4},
        {"shaker still", {{1000, PAD_SHAKER}}, 1200, 15, 4, false, 0},
    };
    for (const Case& c : cases) {
        const SquareFrame frame = drummer_at(c.hits, c.at_ms);
        const SquareCell cell = frame[cell_index(c.column, c.row)];
        EXPECT_EQ(cell.lit, c.lit) << c.what << "\n" << picture(frame, KIT);
        // Rows that expect a dark cell carry 0 as a filler colour, so it must not be compared.
        // Requiring the real cell to be lit too keeps a wrong lit state from being reported a
        // second time as a wrong colour.
        if (c.lit && cell.lit) {
            EXPECT_EQ(cell.colour, c.colour) << c.what << "\n" << picture(frame, KIT);
        }
    }
}

} // namespace
