#include "square/aquarium.h"
#include "square_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace square;
using namespace square_test;

const Legend TANK = {
    {GROUND_GREY, 'D'},                          // the surface
    {EYE_BLACK, 'e'},                            // fish eyes
    {PAD_COLORS[PAD_808], 'B'},                  // the 808's fish and the weed
    {PAD_COLORS[PAD_KICK], 'R'},                 // the Kick's fish
    {PAD_COLORS[PAD_SNARE], 'G'},                // the Snare's fish
    {lighten(PAD_COLORS[PAD_SNARE], 0.45), 'L'}, // the Snare's fish flashing after a hit
    {PAD_COLORS[PAD_HAT], 'Y'},                  // a Hat bubble
    {PAD_COLORS[PAD_OPEN_HAT], 'O'},             // an Open hat bubble
    {PAD_COLORS[PAD_CRASH], 'S'},                // the Crash wave
};

// A state in the Aquarium theme that draws a frame every step_ms from from_ms, playing the hits as
// their times come.
struct Tank {
    SquareState state = new_square_state(0, SEED);
    std::vector<TimedHit> hits;
    std::size_t next = 0;
    double now = 0;
    SquareFrame frame{};

    explicit Tank(std::vector<TimedHit> h, double from_ms) : hits(std::move(h)), now(from_ms) {
        set_square_theme(state, SquareTheme::Aquarium);
        run_to(from_ms, 1);
    }
    // Frames every step until at_ms, the last one exactly at at_ms.
    const SquareFrame& run_to(double at_ms, double step_ms = 20) {
        while (true) {
            now = std::min(now + step_ms, at_ms);
            for (; next < hits.size() && hits[next].ms <= now; ++next)
                square_on_hit(state, hits[next].pad, hits[next].ms, hits[next].strength);
            draw_square(frame, state, now);
            if (now >= at_ms)
                return frame;
        }
    }
    const AquariumTheme& scene() const { return dynamic_cast<const AquariumTheme&>(*state.scene); }
    const Fish& fish_of(int pad) const {
        for (const Fish& f : scene().fish)
            if (f.pad == pad)
                return f;
        ADD_FAILURE() << "no fish for pad " << pad;
        return scene().fish.front();
    }
    double x_of(int pad) const { return fish_position(fish_of(pad), now, now); }
};

TEST(SquareAquarium, TheFirstFishEntersFromTheLeftAndTheNextFromTheRight) {
    Tank tank({{1000, PAD_808}, {1000, PAD_KICK}}, 1000);
    EXPECT_EQ(tank.fish_of(PAD_808).direction, +1);
    EXPECT_EQ(tank.fish_of(PAD_KICK).direction, -1);
    // After 250 ms each has swum 8 columns a second plus the burst of its hit: 3.458 columns.
    EXPECT_EQ(picture(tank.run_to(1250, 25), TANK), picture_rows({
                                                        "..DD..DD..DD..DD",
                                                        "................",
                                                        "................",
                                                        "................",
                                                        "................",
                                                        "................",
                                                        "...........RRRR.",
                                                        "..........ReRRR.",
                                                        "..........RRRRRR",
                                                        "...........RRRR.",
                                                        "...BBBB.........",
                                                        ".B.BBBeB........",
                                                        ".BBBBBBB........",
                                                        "...BBBB......b..",
                                                        "..b...........b.",
                                                        "b............b..",
                                                    }));
    EXPECT_NEAR(tank.x_of(PAD_808), -2 + 3.4583, 1e-3);
    EXPECT_NEAR(tank.x_of(PAD_KICK), 13 - 3.4583, 1e-3);
}

TEST(SquareAquarium, AFishHitAgainBurstsToItsHigherSpeedAndFlashesWithoutTurning) {
    Tank tank({{1000, PAD_SNARE}, {1500, PAD_SNARE}}, 1000);
    tank.run_to(1400);
    const double before = tank.x_of(PAD_SNARE);
    tank.run_to(1499);
    EXPECT_NEAR(tank.x_of(PAD_SNARE) - before, 0.792, 1e-9) << "8 columns a second between bursts\n"
                                                            << picture(tank.frame, TANK);
    tank.run_to(1500);
    const double at_hit = tank.x_of(PAD_SNARE);
    tank.run_to(1501, 1);
    EXPECT_NEAR((tank.x_of(PAD_SNARE) - at_hit) * 1000, 18, 0.05) << "18 columns a second after a hard hit\n"
                                                                  << picture(tank.frame, TANK);
    tank.run_to(1600);
    // The burst falls off over 300 ms: 0.8 columns of steady swimming plus 10 × (100 − 100² / 600) ms.
    EXPECT_NEAR(tank.x_of(PAD_SNARE) - at_hit, 0.8 + 0.8333, 1e-3) << picture(tank.frame, TANK);
    EXPECT_EQ(tank.fish_of(PAD_SNARE).direction, +1) << picture(tank.frame, TANK);

    // Flashing for 110 ms, still facing right (the eye at the front).
    const std::string flashing = picture(tank.run_to(1609), TANK);
    const std::string plain = picture(tank.run_to(1610), TANK);
    EXPECT_NE(flashing.find("LeL"), std::string::npos) << flashing;
    EXPECT_EQ(flashing.find('G'), std::string::npos) << flashing;
    EXPECT_NE(plain.find("GeG"), std::string::npos) << plain;
    EXPECT_EQ(plain.find('L'), std::string::npos) << plain;

    // A soft hit bursts less: at strength 0.05 to 8 + 10 × 0.43 columns a second.
    Tank soft({{1000, PAD_SNARE, 0.05}}, 1000);
    soft.run_to(1001, 1);
    EXPECT_NEAR((soft.x_of(PAD_SNARE) + 2) * 1000, 12.3, 0.02) << picture(soft.frame, TANK);
}

TEST(SquareAquarium, HatAndOpenHatBubblesRiseFromRow14ToRow1In1300Ms) {
    Tank tank({{1000, PAD_HAT}, {1000, PAD_OPEN_HAT}}, 1000);
    // A Hat bubble is one cell, an Open hat bubble a diamond of four around its centre.
    EXPECT_EQ(picture(tank.frame, TANK).substr(13 * 17), "........O....b..\n"
                                                         "..Y....O.O....b.\n"
                                                         "b.......O....b..\n");
    EXPECT_EQ(picture(tank.run_to(1650), TANK).substr(7 * 17, 3 * 17), "........O.......\n"
                                                                       "..Y....O.O......\n"
                                                                       "........O.......\n");
    EXPECT_EQ(picture(tank.run_to(2299), TANK).substr(0, 3 * 17), "DD..DD..OD..DD..\n"
                                                                  "..Y....O.O......\n"
                                                                  "........O.......\n");
    const std::string gone = picture(tank.run_to(2300), TANK);
    EXPECT_EQ(gone.find_first_of("YO"), std::string::npos) << gone;
    EXPECT_TRUE(tank.scene().bubbles.empty());
}

TEST(SquareAquarium, ACrashSendsAWaveAlongTheSurfaceFor600Ms) {
    Tank tank({{1000, PAD_CRASH}}, 1000);
    EXPECT_EQ(picture(tank.run_to(1100), TANK).substr(0, 2 * 17), "..SD..SD..SD..SD\n"
                                                                  "...SSS.....SSS..\n");
    EXPECT_NEAR(tank.frame[cell_index(2, 0)].alpha, 1 - 100.0 / 700, 1e-12);
    const std::string calm = picture(tank.run_to(1600), TANK);
    EXPECT_EQ(calm.find('S'), std::string::npos) << calm;
}

TEST(SquareAquarium, AFishThatSwamOutComesBackOnItsPadsNextHitFromTheSideItsTurnGives) {
    Tank tank({{1000, PAD_808}, {3000, PAD_SHAKER}}, 1000);
    tank.run_to(3000);
    EXPECT_EQ(tank.fish_of(PAD_SHAKER).direction, -1) << "the second fish in the tank enters from the right";
    tank.run_to(3900);
    ASSERT_EQ(tank.scene().fish.size(), 1u) << "the 808's fish has left past column 18";

    // One fish in the tank: the 808's new fish enters from the right, at column 13.
    tank.hits.push_back({3950, PAD_808});
    tank.run_to(3950);
    EXPECT_EQ(tank.fish_of(PAD_808).direction, -1);
    EXPECT_EQ(tank.x_of(PAD_808), 13);
}

TEST(SquareAquarium, FishSwimAtMost50MsAcrossAGapBetweenFrames) {
    Tank paused({{1000, PAD_KICK}}, 1000);
    paused.run_to(3000, 2000); // the window drew nothing for two seconds
    Tank steady({{1000, PAD_KICK}}, 1000);
    steady.run_to(1050, 50);
    EXPECT_EQ(paused.x_of(PAD_KICK), fish_position(steady.fish_of(PAD_KICK), 1050, 1050));
    // From there it swims on at its steady speed.
    const double resumed = paused.x_of(PAD_KICK);
    paused.run_to(3040);
    EXPECT_NEAR(paused.x_of(PAD_KICK) - resumed, 0.32, 1e-9);
}

} // namespace
