#include "app/app.h"
#include "app/take.h"
#include "fakes.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using model::RecordState;
using model::TakeEvent;

constexpr std::uint64_t KICK = 6;
constexpr std::uint64_t SNARE = 7;

struct Quantize : ::testing::Test {
    Quantize() : app(app::app_new(model::Model{}, app::Proxy(loop.shared_waker))) {}

    // A take recorded at 120 BPM: one bar is 2 s, one step 0.125 s.
    void take(double length, std::vector<TakeEvent> events, bool quantize = true) {
        app.model.raw_take = std::move(events);
        app.model.raw_length = length;
        app.model.take_bpm = 120;
        app.model.quantize = quantize;
        app::quantize_take(app);
    }

    fakes::Loop loop;
    app::App app;
};

TEST_F(Quantize, KeepsTheStrongerOfTwoHitsOfAPadInOneStep) {
    take(2.0, {{KICK, 1.03, 127, 1.0f}, {KICK, 1.01, 100, 1.0f}, {SNARE, 1.02, 60, 1.0f}});
    // The Kick keeps the stronger hit, moved 40 % toward 1.0 s; the Snare of the same step stays.
    // The result is in time order of the moved hits.
    ASSERT_EQ(app.model.take_events.size(), 2u);
    EXPECT_EQ(app.model.take_events[0].pad, SNARE);
    EXPECT_NEAR(app.model.take_events[0].time, 1.02 + 0.4 * (1.0 - 1.02), 1e-12);
    EXPECT_EQ(app.model.take_events[1].pad, KICK);
    EXPECT_NEAR(app.model.take_events[1].time, 1.03 + 0.4 * (1.0 - 1.03), 1e-12);
    EXPECT_EQ(app.model.take_events[1].velocity, 127);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);

    // On a tie the first keeps its place; velocity times gain decides.
    take(
        2.0,
        {{KICK, 1.01, 100, 1.0f}, {KICK, 1.03, 100, 1.0f}, {KICK, 0.51, 127, 0.5f}, {KICK, 0.49, 100, 0.5f}});
    ASSERT_EQ(app.model.take_events.size(), 2u);
    EXPECT_NEAR(app.model.take_events[0].time, 0.51 + 0.4 * (0.5 - 0.51), 1e-12);
    EXPECT_EQ(app.model.take_events[0].velocity, 127);
    EXPECT_NEAR(app.model.take_events[1].time, 1.01 + 0.4 * (1.0 - 1.01), 1e-12);
}

TEST_F(Quantize, AHitRoundingToTheLoopEndMovesToItsStart) {
    take(2.0, {{KICK, 0.01, 50, 1.0f}, {SNARE, 1.0, 100, 1.0f}, {KICK, 1.97, 110, 1.0f}});
    ASSERT_EQ(app.model.take_events.size(), 2u);
    EXPECT_EQ(app.model.take_events[0], (TakeEvent{KICK, 0.0, 110, 1.0f}));
    EXPECT_EQ(app.model.take_events[1].pad, SNARE);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);

    // A weaker late hit merges into the stronger one on step 0, which keeps its time.
    take(2.0, {{KICK, 0.01, 110, 1.0f}, {KICK, 1.97, 50, 1.0f}});
    ASSERT_EQ(app.model.take_events.size(), 1u);
    EXPECT_NEAR(app.model.take_events[0].time, 0.006, 1e-12);
}

TEST_F(Quantize, TheLengthIsRoundedToWholeBars) {
    // Half a second at 120 BPM becomes one bar, with or without quantise.
    take(0.5, {{KICK, 0.2, 100, 1.0f}});
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);
    take(0.5, {{KICK, 0.2, 100, 1.0f}}, false);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);
    EXPECT_EQ(app.model.take_events, (std::vector<TakeEvent>{{KICK, 0.2, 100, 1.0f}}));

    // 3.4 bars round to 3 bars (6 s)...
    take(6.8, {{KICK, 5.0, 100, 1.0f}}, false);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 6.0);
    take(6.8, {{KICK, 5.0, 100, 1.0f}});
    EXPECT_DOUBLE_EQ(app.model.loop_length, 6.0);
    // ...unless a hit lies at or beyond them: quantise off adds whole bars past it,
    take(6.8, {{KICK, 6.0, 100, 1.0f}}, false);
    EXPECT_DOUBLE_EQ(app.model.loop_length, 8.0);
    // quantise on extends to the bar that covers the hit's step,
    take(6.8, {{KICK, 6.1, 100, 1.0f}});
    EXPECT_DOUBLE_EQ(app.model.loop_length, 8.0);
    // and a hit on the step at the loop end belongs to the start of the loop.
    take(6.8, {{KICK, 5.95, 100, 1.0f}});
    EXPECT_DOUBLE_EQ(app.model.loop_length, 6.0);
    EXPECT_DOUBLE_EQ(app.model.take_events[0].time, 0.0);
}

TEST_F(Quantize, SortsByTimeAndMarksTheTakeChanged) {
    std::uint64_t version = app.model.take_version;
    take(2.0, {{SNARE, 1.5, 100, 1.0f}, {KICK, 0.5, 100, 1.0f}, {KICK, 1.0, 100, 1.0f}}, false);
    EXPECT_EQ(app.model.take_version, version + 1);
    ASSERT_EQ(app.model.take_events.size(), 3u);
    EXPECT_EQ(app.model.take_events[0].time, 0.5);
    EXPECT_EQ(app.model.take_events[2].time, 1.5);
    // The raw take stays as recorded, so quantise can be turned off again.
    EXPECT_EQ(app.model.raw_take[0].time, 1.5);

    take(0.0, {});
    EXPECT_TRUE(app.model.take_events.empty());
    EXPECT_DOUBLE_EQ(app.model.loop_length, 2.0);
    EXPECT_EQ(app.model.take_version, version + 2);
}

} // namespace
