/*
 * Plays whole fights from lists of timed hits and checks the drawing, or just the two health bars,
 * at chosen moments. All times of one list are drawn in a single playback, so damage, knock-outs
 * and new rounds carry over from one expected frame to the next and the times are listed in rising
 * order. expect_pictures compares full drawings; bars and expect_bars look only at row 1, where a
 * bright letter is a point left and a small one a point lost. The numbers rest on a few rules: a
 * kick or punch costs one point, a blast two, and a refill takes 300 ms.
 */
#include "square_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

// A fighter's head and bar share one colour, so R and G appear in both places. Small letters are
// the same colours drawn dimmer, which is how lost health and fading trails can be read from a
// picture. The flash and the flying blast are different colours and need their own entries.
const Legend FIGHT = {
    {0xFF5526, 'R'},               // fighter 1, its bar and its kick's spark
    {0x9AD63B, 'G'},               // fighter 2 and its bar
    {FACE_GREY, 'W'},              // bodies
    {SLEEP_GREY, 'Z'},             // a knocked-out fighter
    {GROUND_GREY, 'D'},            // ground
    {PAD_COLORS[PAD_808], 'B'},    // a blast's trail
    {lighten(0x2A8650, 0.3), 'X'}, // a flying blast
    {lighten(0xFF5526, 0.5), 'P'}, // a body flashing after a kick
    {PAD_COLORS[PAD_CRASH], 'S'},  // the Crash spark
};

// The time is on the same clock as the hits, not counted from the last one: with a hit at 1000,
// the entry for 1050 shows the fight 50 ms after it.
struct Shot {
    double at_ms;
    std::string picture;
};

void expect_pictures(const std::vector<TimedHit>& hits, const std::vector<Shot>& shots) {
    std::vector<double> times;
    for (const Shot& s : shots)
        times.push_back(s.at_ms);
    // The fight is played once for all the shots. Playing it again for each would hide faults that
    // depend on frames having been drawn in between. The result has one frame for each time in the
    // same order, so the index links a frame to its shot.
    const auto frames = play_frames(SquareTheme::Fighters, hits, times);
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_EQ(picture(frames[i], FIGHT), shots[i].picture) << "at " << shots[i].at_ms << " ms";
}

// Row 1 of the picture: fighter 1's bar from the left, fighter 2's from the right.
std::string bars(const SquareFrame& frame) {
    // Row 1 starts at character 17, after the 16 letters and the newline of row 0. Taking 16
    // leaves its own newline out, so expected bars can be written as plain 16-letter strings.
    return picture(frame, FIGHT).substr(17, 16);
}

// Checks the bars of a frame; a failure shows the whole picture.
void expect_bars(const SquareFrame& frame, std::string_view expected, double at_ms) {
    EXPECT_EQ(bars(frame), expected) << "at " << at_ms << " ms:\n" << picture(frame, FIGHT);
}

// Each bar has seven cells, one for each point, with a gap of two between them. Points go from the
// inner ends first: fighter 1 with one lost reads RRRRRRr and fighter 2 reads gGGGGGG. Heads are
// on row 7, feet on row 13 and the ground on row 14, and the other poses are measured against
// these.
const std::string STANDING = picture_rows({
    "................",
    "RRRRRRR..GGGGGGG",
    "................",
    "................",
    "................",
    "................",
    "................",
    "...RR......GG...",
    "...WW.W..W.WW...",
    "..WWWW....WWWW..",
    "...WW......WW...",
    "...WW......WW...",
    "..W..W....W..W..",
    ".W....W..W....W.",
    "D.D.D.D.D.D.D.D.",
    "................",
});

TEST(SquareFighters, TwoFightersFaceEachOtherAtFullHealthBeforeAnyHit) {
    expect_pictures({}, {{900, STANDING}});
}

TEST(SquareFighters, SevenKicksKnockFighterTwoOutAndOnlyTheStandingFighterMovesForNineHundredMs) {
    // A blow lands 40 ms after its hit, so the knock-out counts from 2840 and not from 2800. The
    // two Snares at 3740 and 3741 test the limit from both sides: exactly 900 ms later the round
    // is still over, one millisecond more starts the next.
    std::vector<TimedHit> hits;
    for (int k = 0; k < 7; ++k)
        hits.push_back({1000.0 + 300 * k, PAD_KICK}); // the seventh at 2800 knocks out at 2840
    hits.push_back({3300, PAD_SNARE});                // fighter 2 is down: no punch, nobody hurt
    hits.push_back({3400, PAD_KICK});                 // fighter 1 still kicks
    hits.push_back({3740, PAD_SNARE});                // 900 ms after the knock-out: still down
    hits.push_back({3741, PAD_SNARE});                // 901 ms: a new round at 7 : 7, then fighter 2 punches
    // At 2799 six kicks have landed and one point is left. The kick at 3400 stretches the leg over
    // an empty place, so there is no spark and no bar changes. At 3741 both bars are empty,
    // fighter 1's too although he had lost nothing, because a new round fills them from zero. By
    // 4100 the refill is over and the cost of the punch shows.
    expect_pictures(
        hits, {
                  {2799, picture_rows({
                             "................",
                             "RRRRRRR..ggggggG",
                             "................",
                             "................",
                             "................",
                             "................",
                             "................",
                             "...RR......GG...",
                             "...WW.W..W.WW...",
                             "..WWWW....WWWW..",
                             "...WW......WW...",
                             "...WW......WW...",
                             "..W..W....W..W..",
                             ".W....W..W....W.",
                             "D.D.D.D.D.D.D.D.",
                             "................",
                         })},
                  {3200, picture_rows({
                             "................",
                             "RRRRRRR..ggggggg",
                             "................",
                             "................",
                             "................",
                             "................",
                             "................",
                             "...RR...........",
                             "...WW.W.........",
                             "..WWWW..........",
                             "...WW...........",
                             "...WW...........",
                             "..W..W.......ZZ.",
                             ".W....W.ZZZZZZZ.",
                             "D.D.D.D.D.D.D.D.",
                             "................",
                         })},
                  {3450, picture_rows({
                             "................",
                             "RRRRRRR..ggggggg",
                             "................",
                             "................",
                             "................",
                             "................",
                             "................",
                             "...RR...........",
                             "...WW.W.........",
                             "..WWWW..........",
                             "...WW...........",
                             "...WWWWWW.......",
                             "..W..........ZZ.",
                             ".W......ZZZZZZZ.",
                             "D.D.D.D.D.D.D.D.",
                             "................",
                         })},
                  // The round's first frame: both bars empty, fighter 2's punch reaching from column 7 to 13.
                  {3741, picture_rows({
                             "................",
                             "rrrrrrr..ggggggg",
                             "................",
                             "................",
                             "................",
                             "................",
                             "................",
                             "...RR......GG...",
                             "...WW.W....WW...",
                             "..WWWW.WWWWWWW..",
                             "...WW......WW...",
                             "...WW......WW...",
                             "..W..W....W..W..",
                             ".W....W..W....W.",
                             "D.D.D.D.D.D.D.D.",
                             "................",
                         })},
                  // Only the punch at 3741 cost fighter 1 a point.
                  {4100, picture_rows({
                             "................",
                             "RRRRRRr..GGGGGGG",
                             "................",
                             "................",
                             "................",
                             "................",
                             "................",
                             "...RR......GG...",
                             "...WW.W..W.WW...",
                             "..WWWW....WWWW..",
                             "...WW......WW...",
                             "...WW......WW...",
                             "..W..W....W..W..",
                             ".W....W..W....W.",
                             "D.D.D.D.D.D.D.D.",
                             "................",
                         })},
              });
}

TEST(SquareFighters, AKickHurtsFighterTwoWhoFlashesAndIsPushedBack) {
    // The blow landed at 1040, ten milliseconds before this frame. Fighter 2's head has moved from
    // columns 11 and 12 to 13 and 14, and his body flashes while the head keeps its own colour.
    // The spark covers columns 8 to 10, where the foot ends, and one point is gone from the inner
    // end of his bar.
    expect_pictures({{1000, PAD_KICK}}, {{1050, picture_rows({
                                                    "................",
                                                    "RRRRRRR..gGGGGGG",
                                                    "................",
                                                    "................",
                                                    "................",
                                                    "................",
                                                    "................",
                                                    "...RR........GG.",
                                                    "...WW.W......PP.",
                                                    "..WWWW......PPPP",
                                                    "...WW...*R*..PP.",
                                                    "...WWWWWR*R.PP..",
                                                    "..W.....*R*P.P..",
                                                    ".W........P...P.",
                                                    "D.D.D.D.D.D.D.D.",
                                                    "................",
                                                })}});
}

TEST(SquareFighters, FourLandedBlastsTakeHealthFromSevenToZero) {
    // A blast flies for 280 ms and costs two points on landing, so health goes 7, 5, 3, 1. The
    // fourth would take it below zero and must stop at 0. The blast landing at 4580 must not
    // restart the 900 ms either, or the Hat at 5181 would come too early to open the round. The
    // Hat also shows that the hit opening a round need not be an attack.
    const std::vector<TimedHit> hits = {
        {1000, PAD_808}, {2000, PAD_808}, {3000, PAD_808},
        {4000, PAD_808}, {4300, PAD_808}, // fired at a fighter already down: lands at 4580 and costs nothing
        {5181, PAD_HAT},                  // 901 ms after the knock-out at 4280: a new round
    };
    struct Case {
        double at_ms;
        const char* bars;
    };
    // The first entry is one millisecond before the first landing, so damage taken at the moment
    // of firing would fail there. The last two follow the new round: empty at its start and full
    // exactly 300 ms later, since the Hat costs nobody a point.
    const Case cases[] = {
        {1279, "RRRRRRR..GGGGGGG"}, {1400, "RRRRRRR..ggGGGGG"}, {2400, "RRRRRRR..ggggGGG"},
        {3400, "RRRRRRR..ggggggG"}, {4400, "RRRRRRR..ggggggg"}, {4800, "RRRRRRR..ggggggg"},
        {5181, "rrrrrrr..ggggggg"}, {5481, "RRRRRRR..GGGGGGG"},
    };
    std::vector<double> times;
    for (const Case& c : cases)
        times.push_back(c.at_ms);
    const auto frames = play_frames(SquareTheme::Fighters, hits, times);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        expect_bars(frames[i], cases[i].bars, cases[i].at_ms);
    // Frame 5 is the one at 4800, so an entry added earlier in the table moves this index. Two
    // rows are cut out, newlines included: row 12 and row 13, where the fighter lies in Z while
    // the remains of the blast fade around him.
    EXPECT_EQ(picture(frames[5], FIGHT).substr(12 * 17, 2 * 17), "..W..W..x....Zx.\n.W....W.ZZZbZZZ.\n")
        << "fighter 2 still down after the blast that landed on him";

    // A shot in flight 150 ms after the 808: fighter 1 in the blast pose, the shot at column 8.
    EXPECT_EQ(picture(play_frames(SquareTheme::Fighters, hits, {1150}).back(), FIGHT), picture_rows({
                                                                                           "................",
                                                                                           "RRRRRRR..GGGGGGG",
                                                                                           "................",
                                                                                           "................",
                                                                                           "................",
                                                                                           "................",
                                                                                           "................",
                                                                                           "...RR......GG...",
                                                                                           "...WW....W.WW...",
                                                                                           "..WWWWWBXXWWWW..",
                                                                                           "...WW.b.XX.WW...",
                                                                                           "...WW......WW...",
                                                                                           "..W..W....W..W..",
                                                                                           ".W....W..W....W.",
                                                                                           "D.D.D.D.D.D.D.D.",
                                                                                           "................",
                                                                                       }));
}

// Both checks wait until any refill must be over: after the Crash at 1290 the bars are full from
// 1590, well before 1700. If the blast were counted after the Crash, two points would still be
// missing then. In the second case there is no new round, so the two points have to be gone,
// though the first frame comes 520 ms after the landing.
TEST(SquareFighters, ABlastLandsAtItsTimeWhetherOrNotAFrameWasDrawnThen) {
    // No frame between the 808 and the Crash 10 ms after the landing: the blast still lands first,
    // so the Crash's new round refills fighter 2's bar.
    expect_bars(play_frames(SquareTheme::Fighters, {{1000, PAD_808}, {1290, PAD_CRASH}}, {1700}).back(),
                "RRRRRRR..GGGGGGG", 1700);
    // No frame at all until the shot would have been forgotten: it still landed at 1280.
    expect_bars(play_frames(SquareTheme::Fighters, {{1000, PAD_808}}, {1800}).back(), "RRRRRRR..ggGGGGG",
                1800);
}

TEST(SquareFighters, ACrashRefillsBothBarsOverThreeHundredMs) {
    // Three kicks take fighter 2 from 7 to 4 and two punches take fighter 1 from 7 to 5. The Crash
    // comes long after the last blow, so nothing else is changing when the refill starts.
    const std::vector<TimedHit> hits = {{1000, PAD_KICK},  {1300, PAD_KICK},  {1600, PAD_KICK},
                                        {1900, PAD_SNARE}, {2200, PAD_SNARE}, {3000, PAD_CRASH}};
    struct Case {
        double at_ms;
        const char* bars;
    };
    // The bars fill from zero and not from the health that was left, which is why both fighters
    // show the same number. Half way, 7 * 150 / 300 is 3.5 and is shown as 4; at 299 ms the value
    // is about 6.98 and already shows as 7. Filling on from 5 and 4 would give more than four
    // cells at 3150.
    const Case cases[] = {
        {2999, "RRRRRrr..gggGGGG"}, // 5 : 4 before the Crash
        {3150, "RRRRrrr..gggGGGG"}, // half way: 4 each
        {3299, "RRRRRRR..GGGGGGG"}, {3300, "RRRRRRR..GGGGGGG"}, {3600, "RRRRRRR..GGGGGGG"},
    };
    std::vector<double> times;
    for (const Case& c : cases)
        times.push_back(c.at_ms);
    const auto frames = play_frames(SquareTheme::Fighters, hits, times);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        expect_bars(frames[i], cases[i].bars, cases[i].at_ms);
}

TEST(SquareFighters, TheShakeMovesBarsGroundAndFightersLeftRightLeft) {
    // The whole drawing moves one column left at 10 ms, right at 50 ms, and stands still again at
    // 130 ms. Cells pushed over the edge are dropped and don't come back on the other side: at
    // 3010 fighter 1's bar has only six cells. The refill runs on during the shake, with 7 * 50 /
    // 300, about 1.2, giving one bright cell at 3050 and about 3.03 giving three at 3130.
    expect_pictures({{3000, PAD_CRASH}}, {
                                             {3010, picture_rows({
                                                        "................",
                                                        "rrrrrr..ggggggg.",
                                                        "................",
                                                        "................",
                                                        ".......S........",
                                                        "......*.*.......",
                                                        ".....S.*.S......",
                                                        "..RR..*.*.GG....",
                                                        "..WW.W.SW.WW....",
                                                        ".WWWW....WWWW...",
                                                        "..WW......WW....",
                                                        "..WW......WW....",
                                                        ".W..W....W..W...",
                                                        "W....W..W....W..",
                                                        ".D.D.D.D.D.D.D..",
                                                        "................",
                                                    })},
                                             {3050, picture_rows({
                                                        "................",
                                                        ".Rrrrrrr..gggggg",
                                                        "................",
                                                        "................",
                                                        ".........S......",
                                                        "........*.*.....",
                                                        ".......S.*.S....",
                                                        "....RR..*.*.GG..",
                                                        "....WW.W.SW.WW..",
                                                        "...WWWW....WWWW.",
                                                        "....WW......WW..",
                                                        "....WW......WW..",
                                                        "...W..W....W..W.",
                                                        "..W....W..W....W",
                                                        ".D.D.D.D.D.D.D.D",
                                                        "................",
                                                    })},
                                             {3130, picture_rows({
                                                        "................",
                                                        "RRRrrrr..ggggGGG",
                                                        "................",
                                                        "........S.......",
                                                        "......*...*.....",
                                                        "................",
                                                        ".....S..*..S....",
                                                        "...RR......GG...",
                                                        "...WW.*..W*WW...",
                                                        "..WWWW..S.WWWW..",
                                                        "...WW......WW...",
                                                        "...WW......WW...",
                                                        "..W..W....W..W..",
                                                        ".W....W..W....W.",
                                                        "D.D.D.D.D.D.D.D.",
                                                        "................",
                                                    })},
                                         });
    // Between 80 and 120 ms the picture is one column left again, and still at 119.
    const auto late = play_frames(SquareTheme::Fighters, {{3000, PAD_CRASH}}, {3119}).back();
    // The ground is the same in every unshaken picture, so this row shows the shift alone. It also
    // tells the directions apart: moved left it loses the mark from column 0 and ends in two dots,
    // moved right it ends in a mark at column 15.
    EXPECT_EQ(picture(late, FIGHT).substr(14 * 17, 16), ".D.D.D.D.D.D.D..");
}

TEST(SquareFighters, AJumpLiftsFighterOneAndKicksInTheMiddle) {
    struct Case {
        double at_ms;
        int head_row; // the row of fighter 1's head
        bool kicking; // the leg stretched out on the row below the shoulders
    };
    // The jump is symmetrical around 210 ms, where the head is four rows above its standing place.
    // The leg is out from 100 to 320 ms with both ends included, so 1099 and 1321 show the same
    // height as their neighbours but no kick. At 420 ms he is standing again.
    const Case cases[] = {
        {1000, 7, false}, {1050, 6, false}, {1099, 4, false}, {1100, 4, true},  {1210, 3, true},
        {1320, 4, true},  {1321, 4, false}, {1420, 7, false}, {1421, 7, false},
    };
    std::vector<double> times;
    for (const Case& c : cases)
        times.push_back(c.at_ms);
    const auto frames = play_frames(SquareTheme::Fighters, {{1000, PAD_OPEN_HAT}}, times);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto heads = lit_cells(frames[i], 0xFF5526);
        // Fighter 1's bar has the colour of his head, so the set holds more than the head and is
        // only searched for the two head cells. The bar can't be mistaken for it, because it lies
        // on row 1 and the head never goes above row 3 here.
        EXPECT_TRUE(heads.contains({3, cases[i].head_row}) && heads.contains({4, cases[i].head_row}))
            << "at " << cases[i].at_ms << " ms\n"
            << picture(frames[i], FIGHT);
        // The leg is tied to the head, four rows below it: row 11 when standing and row 7 at the
        // top of the jump. Column 8 lies in the gap between the fighters and is dark on all these
        // rows unless the leg is stretched out.
        const int leg_row = cases[i].head_row + 4;
        EXPECT_EQ(frames[i][cell_index(8, leg_row)].lit, cases[i].kicking)
            << "at " << cases[i].at_ms << " ms\n"
            << picture(frames[i], FIGHT);
    }
}

TEST(SquareFighters, AHatMakesBothFightersBounceFor110Ms) {
    const auto frames = play_frames(SquareTheme::Fighters, {{1000, PAD_HAT}}, {1109, 1110});
    // At 109 ms the bounce is still on. Rows 7 to 9 are enough to see it: the head's usual row is
    // empty and the head and shoulders follow one row lower, for both fighters.
    const std::string bounced = picture(frames[0], FIGHT);
    // The bounce pose drops the head to row 8 and the body keeps its feet on row 13.
    EXPECT_EQ(bounced.substr(7 * 17, 3 * 17), "................\n...RR......GG...\n...WW.W..W.WW...\n")
        << bounced;
    // Comparing the full drawing one millisecond later shows more than the end of the bounce: the
    // bars in STANDING are full, so the Hat has cost neither fighter a point.
    EXPECT_EQ(picture(frames[1], FIGHT), STANDING);
}

} // namespace
