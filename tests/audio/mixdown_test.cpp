// Resampling and the offline mixdown.
#include "audio/mixdown.h"
#include "base/panic.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace audio;

namespace {

Sound constant_sound(std::size_t frames, float value, double rate) {
    return Sound{std::vector<float>(frames, value), std::vector<float>(frames, value), rate};
}

TEST(ResampleSound, LengthIsTheInputOverTheRateRatioTruncated) {
    struct Case {
        std::size_t frames;
        double from;
        double to;
        std::size_t expected_frames;
        double expected_rate;
    };
    for (const Case c :
         {Case{44100, 44100.0, 48000.0, 48000, 48000.0}, Case{48000, 48000.0, 44100.0, 44099, 44100.0},
          Case{48000, 48000.2, 48000.0, 48000, 48000.2}, Case{0, 44100.0, 48000.0, 0, 44100.0}}) {
        SCOPED_TRACE(c.from);
        const Sound in = constant_sound(c.frames, 0.25f, c.from);
        const Sound out = resample_sound(in, c.to);
        EXPECT_EQ(out.left.size(), c.expected_frames);
        EXPECT_EQ(out.right.size(), c.expected_frames);
        EXPECT_EQ(out.rate, c.expected_rate);
    }
    // Within the tolerance the frames come back unchanged.
    Sound ramp{{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, 48000.2};
    const Sound same = resample_sound(ramp, 48000.0);
    EXPECT_EQ(same.left, ramp.left);
    EXPECT_EQ(same.right, ramp.right);
}

TEST(ResampleLinear, InterpolatesAndHoldsTheLastValue) {
    const std::vector<float> input{0.0f, 1.0f, 2.0f, 3.0f};
    EXPECT_EQ(resample_linear(8, 0.5, input),
              (std::vector<float>{0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.0f}));
    EXPECT_EQ(resample_linear(3, 1.5, input), (std::vector<float>{0.0f, 1.5f, 3.0f}));
    EXPECT_EQ(resample_linear(4, 2.0, input), (std::vector<float>{0.0f, 2.0f, 3.0f, 3.0f}));
    EXPECT_EQ(resample_linear(0, 1.0, input), std::vector<float>{});
    EXPECT_EQ(resample_linear(2, 1.0, {}), (std::vector<float>{0.0f, 0.0f}));
}

constexpr double RATE = 48000.0;
// A full-gain hit at volume 1: the sample times 0.9, times the master factor 1.4.
constexpr float LEVEL = (0.5f * 0.9f) * 1.4f;

// Where the mix first sounds, or -1.
std::int64_t first_sound(const std::vector<float>& channel, std::size_t from = 0) {
    for (std::size_t i = from; i < channel.size(); ++i)
        if (channel[i] != 0.0f)
            return static_cast<std::int64_t>(i);
    return -1;
}

TEST(Mixdown, EveryHitStartsExactlyAtItsFrame) {
    PadSounds sounds;
    sounds[0] = constant_sound(100, 0.5f, RATE);
    sounds[1] = constant_sound(100, 0.5f, 44100.0); // resampled to 108 frames
    // Given out of order; the frames avoid the 512-frame block edges.
    const std::vector<MixEvent> events{{0.5, 1, 100, 1.0f}, {0.0, 0, 100, 1.0f}, {0.015625, 0, 100, 1.0f}};
    const Mixdown mix = mixdown_take(events, 1.0, sounds, 1.0f, RATE);
    ASSERT_EQ(mix.left.size(), 48000u);
    ASSERT_EQ(mix.right.size(), 48000u);
    EXPECT_EQ(mix.left[0], LEVEL);
    EXPECT_EQ(first_sound(mix.left, 100), 750);
    EXPECT_EQ(mix.right[849], LEVEL);
    EXPECT_EQ(mix.right[850], 0.0f);
    EXPECT_EQ(first_sound(mix.left, 850), 24000);
    EXPECT_EQ(first_sound(mix.left, 24000 + 108), -1);
}

TEST(Mixdown, EventsAtEqualTimesKeepTheirOrder) {
    // The Hat chokes an Open hat already sounding, not one that starts after it.
    PadSounds sounds;
    sounds[3] = constant_sound(10, 0.0f, RATE);
    sounds[4] = constant_sound(48000, 0.5f, RATE);
    const std::vector<MixEvent> hat_first{{0.1, 3, 100, 1.0f}, {0.1, 4, 100, 1.0f}};
    const std::vector<MixEvent> open_first{{0.1, 4, 100, 1.0f}, {0.1, 3, 100, 1.0f}};
    const std::size_t later = 4800 + 4000;
    EXPECT_EQ(mixdown_take(hat_first, 0.5, sounds, 1.0f, RATE).left[later], LEVEL);
    EXPECT_EQ(mixdown_take(open_first, 0.5, sounds, 1.0f, RATE).left[later], 0.0f);
}

TEST(Mixdown, EdgeCases) {
    PadSounds sounds;
    sounds[2] = constant_sound(100, 0.5f, RATE);
    const std::vector<MixEvent> one{{0.0, 2, 100, 1.0f}};

    const Mixdown empty = mixdown_take(one, 0.0, sounds, 1.0f, RATE);
    EXPECT_TRUE(empty.left.empty());
    EXPECT_TRUE(empty.right.empty());
    EXPECT_TRUE(mixdown_take(one, -3.0, sounds, 1.0f, RATE).left.empty());

    // ceil(length x rate) frames; an event at the end or later never sounds.
    const std::vector<MixEvent> late{{0.001, 2, 100, 1.0f}, {5.0, 2, 100, 1.0f}};
    const Mixdown short_mix = mixdown_take(late, 0.001, sounds, 1.0f, RATE);
    EXPECT_EQ(short_mix.left.size(), 48u);
    EXPECT_EQ(first_sound(short_mix.left), -1);
    EXPECT_EQ(mixdown_take(late, 0.0010001, sounds, 1.0f, RATE).left.size(), 49u);

    // The volume applies from the first frame: its ramp from the engine's start is over.
    const Mixdown quiet = mixdown_take(one, 0.01, sounds, 0.5f, RATE);
    EXPECT_EQ(quiet.left[0], (0.5f * 0.9f) * (0.5f * 0.5f * 1.4f));
    EXPECT_EQ(quiet.left[99], quiet.left[0]);

    // A pad without a sound and a pad above 8 play nothing.
    const std::vector<MixEvent> silent{{0.0, 5, 100, 1.0f}, {0.0, 9, 100, 1.0f}};
    EXPECT_EQ(first_sound(mixdown_take(silent, 0.01, sounds, 1.0f, RATE).left), -1);

    const std::vector<MixEvent> not_a_time{{std::nan(""), 2, 100, 1.0f}};
    EXPECT_THROW(mixdown_take(not_a_time, 1.0, sounds, 1.0f, RATE), base::Panic);
}

} // namespace
