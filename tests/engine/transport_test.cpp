// Transport clicks, the master stage and the rings.
#include "engine/core.h"
#include "engine_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace engine;
using namespace engine_test;

namespace {

// Drives an engine core through its public calls and checks the samples and counters that come
// out. Triggers and transport changes take effect at the next render, so a test renders, if only
// one frame, before it reads their result; clamped settings can be read at once. A render advances
// the frame clock, mixes clicks and voices, applies the ramped master volume and replaces values
// beyond one by their tanh. Hits are reported through a ring of their own, which drain empties.
constexpr double RATE = 48000.0;
constexpr std::int32_t BEAT_FRAMES = 24000; // 120 bpm at 48 kHz

// The largest difference between `out` from `at` on and the click scaled by `gain` and the master.
float click_error(const std::vector<float>& out, std::size_t at, const EngineSample& click, float gain) {
    // 0.7 is the volume a new core starts with, so the result holds only while the calling test
    // leaves the volume unset.
    const float m = master_factor(0.7f);
    float error = 0.0f;
    // The whole beat is compared, not just the click: at 48 kHz the click fills 0.09 * 48000 =
    // 4320 frames and the other 19680 must be silent.
    for (std::int32_t i = 0; i < BEAT_FRAMES; ++i) {
        const float expected = i < click.frames ? (click.left[static_cast<std::size_t>(i)] * gain) * m : 0.0f;
        error = std::max(error, std::fabs(out[at + static_cast<std::size_t>(i)] - expected));
    }
    return error;
}

TEST(EngineTransport, FourCountInClicksThenMetronomeOrSilence) {
    struct Case {
        bool metronome;
        float gains[8];
    };
    // Beats 0 to 3 are the count-in and sound in both cases. From beat 4 on the metronome setting
    // decides, with quieter gains than the count-in; the first beat of each bar is the louder one.
    const Case cases[] = {
        {false, {0.19f, 0.15f, 0.15f, 0.15f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {true, {0.19f, 0.15f, 0.15f, 0.15f, 0.09f, 0.07f, 0.07f, 0.07f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metronome ? "metronome on" : "metronome off");
        CorePtr core = make_core(RATE);
        engine_set_metronome_enabled(core.get(), c.metronome ? 1 : 0);
        engine_start_transport(core.get(), 0.0, 4);
        const std::vector<float> out = render_left(core.get(), 8 * BEAT_FRAMES);
        for (int beat = 0; beat < 8; ++beat) {
            const EngineSample& click = beat % 4 == 0 ? *core->accent_click : *core->beat_click;
            EXPECT_LT(click_error(out, std::size_t(beat) * BEAT_FRAMES, click, c.gains[beat]), 1e-6f)
                << "beat " << beat;
        }
        // Frames 0 to 191999 have been rendered, so the click due at 192000 is known but has not
        // started.
        EXPECT_EQ(engine_beat(core.get()), 8);
        EXPECT_EQ(engine_next_click_frame(core.get()), 8 * BEAT_FRAMES);
        EXPECT_EQ(engine_transport_running(core.get()), 1);
        EXPECT_TRUE(drain(core.get()).empty()) << "clicks never enter the hit ring";
    }
}

TEST(EngineTransport, StartsAfterItsDelayAndStopKeepsTheBeat) {
    CorePtr core = make_core(RATE);
    engine_set_bpm(core.get(), 1000.0); // clamped to 300: a click every 9600 frames
    render(core.get(), 100);
    engine_start_transport(core.get(), 0.08, 1);
    // The delay counts from the block that takes the start, here frame 100: 0.08 s * 48000 = 3840
    // frames later is 3940.
    render(core.get(), 1);
    EXPECT_EQ(engine_next_click_frame(core.get()), 100 + 3840);
    EXPECT_EQ(engine_beat(core.get()), 0);
    // This block covers frames 101 to 23140. Clicks fall on 3940, 13540 and 23140, the last of
    // them on its final frame, which makes three beats.
    const std::vector<float> out = render_left(core.get(), 3840 + 9600 * 2);
    EXPECT_EQ(out[3838], 0.0f);
    // Index 3839 is frame 3940, the click's first sample, but a sine starts at zero there. The
    // next index is the first that can differ from silence.
    EXPECT_NE(out[3840], 0.0f);
    EXPECT_EQ(engine_beat(core.get()), 3);
    engine_stop_transport(core.get());
    render(core.get(), 1);
    EXPECT_EQ(engine_transport_running(core.get()), 0);
    EXPECT_EQ(engine_beat(core.get()), 3);
    // More than two beats' worth of frames, so a transport still running would have moved the
    // count.
    render_left(core.get(), 20000);
    EXPECT_EQ(engine_beat(core.get()), 3);
}

TEST(EngineClicks, AreNinetyMillisecondSines) {
    CorePtr core = make_core(44100.0);
    // 0.09 s * 44100 = 3969 frames.
    EXPECT_EQ(core->accent_click->frames, 3969);
    EXPECT_EQ(core->beat_click->frames, 3969);
    const double pi = std::numbers::pi;
    const double attack = 44 / 44100.0; // inside the 2 ms attack
    EXPECT_FLOAT_EQ(core->accent_click->left[44],
                    static_cast<float>(attack / 0.002 * std::sin(2 * pi * 1500 * attack)));
    // Past the attack the level decays from the 2 ms mark: exp(-0.008 / 0.035 * 6.9) is about
    // 0.21.
    const double later = 441 / 44100.0; // 10 ms
    EXPECT_FLOAT_EQ(
        core->beat_click->right[441],
        static_cast<float>(std::sin(2 * pi * 1100 * later) * std::exp(-(later - 0.002) / 0.035 * 6.9)));
}

// A sample value that a full-gain hit at volume 1 turns into exactly `target` before the clip.
float sample_value_for(float target) {
    // Dividing rounds, so the guess may miss the target by a few float steps. The loops try 64
    // neighbours upwards, then 64 downwards, multiplying in the order the expected sums use;
    // callers assert the result because the plain guess is returned when none fits.
    const float guess = target / (0.9f * 1.4f);
    for (const float towards : {INFINITY, -INFINITY}) {
        float s = guess;
        for (int i = 0; i < 64; ++i, s = std::nextafter(s, towards))
            if ((s * 0.9f) * 1.4f == target)
                return s;
    }
    return guess;
}

TEST(EngineMaster, ValuesBeyondOneAreReplacedByTheirTanh) {
    for (const float target : {1.0f, 0.99f, 1.01f, -1.01f, 3.0f}) {
        SCOPED_TRACE(target);
        CorePtr core = make_core(RATE);
        const float s = sample_value_for(target);
        const float sum = (s * 0.9f) * 1.4f;
        ASSERT_FLOAT_EQ(sum, target);
        // The comparison is strict, and the tanh is a jump, not a smooth knee: 1.0 stays 1.0 while
        // 1.01 becomes about 0.77.
        const bool clipped = std::fabs(sum) > 1.0f;
        set_constant_sample(core.get(), 0, 1000, s);
        engine_set_volume(core.get(), 1.0f);
        render(core.get(), 16); // the ramp from 0.7 to 1
        // Reading the peak also resets it, so the later reading covers just the block with the
        // hit.
        engine_take_peak(core.get());
        engine_trigger(core.get(), 0, 1.0f, 127);
        const Block block = render(core.get(), 16);
        // tanhf may differ from the compiler's folded constant in the last place.
        const float expected = clipped ? std::tanh(sum) : sum;
        EXPECT_FLOAT_EQ(block.left[0], expected);
        EXPECT_FLOAT_EQ(block.right[15], expected);
        EXPECT_FLOAT_EQ(engine_take_peak(core.get()), std::fabs(expected));
        EXPECT_EQ(engine_take_peak(core.get()), 0.0f);
    }
    // The edge itself: a sum of exactly 1.0 stays 1.0.
    CorePtr core = make_core(RATE);
    const float s = sample_value_for(1.0f);
    ASSERT_EQ((s * 0.9f) * 1.4f, 1.0f);
    set_constant_sample(core.get(), 0, 1000, s);
    engine_set_volume(core.get(), 1.0f);
    render(core.get(), 16);
    engine_trigger(core.get(), 0, 1.0f, 127);
    EXPECT_EQ(render(core.get(), 16).left[3], 1.0f);
}

TEST(EngineMaster, RampsTheVolumeOverOneBlock) {
    CorePtr core = make_core(RATE);
    set_constant_sample(core.get(), 0, 1000, 0.5f);
    engine_trigger(core.get(), 0, 1.0f, 127);
    render(core.get(), 4);
    engine_set_volume(core.get(), 0.3f);
    const Block ramp = render(core.get(), 4);
    // The step is -0.1 and is added before a frame is scaled, so the factors use volumes 0.6, 0.5,
    // 0.4 and 0.3: the last frame reaches the target.
    const float step = (0.3f - 0.7f) / 4.0f;
    float v = 0.7f;
    for (std::size_t k = 0; k < 4; ++k) {
        v += step;
        EXPECT_FLOAT_EQ(ramp.left[k], (0.5f * 0.9f) * master_factor(v)) << k;
    }
    EXPECT_FLOAT_EQ(render(core.get(), 4).left[3], (0.5f * 0.9f) * master_factor(0.3f));
}

TEST(EngineRings, TheCommandRingDropsThe513thCommand) {
    CorePtr core = make_core(RATE);
    // The velocity serves as a serial number, 0 to 512, and shows which command was dropped: the
    // newest, not the oldest.
    for (int i = 0; i < COMMAND_RING_SLOTS + 1; ++i)
        engine_trigger(core.get(), 0, 1.0f, i);
    render(core.get(), 1);
    const std::vector<Hit> hits = drain(core.get());
    ASSERT_EQ(hits.size(), std::size_t(COMMAND_RING_SLOTS));
    for (int i = 0; i < COMMAND_RING_SLOTS; ++i)
        ASSERT_EQ(hits[std::size_t(i)].velocity, i);
    // Once taken, the ring has room again.
    engine_trigger(core.get(), 0, 1.0f, 7);
    render(core.get(), 1);
    EXPECT_EQ(drain(core.get()).size(), 1u);
}

TEST(EngineRings, TheHitRingLosesThe1025thHitAndDrainsInOrder) {
    CorePtr core = make_core(RATE);
    int velocity = 0;
    // Two batches, because the command ring holds 512 at a time. They fill the hit ring with 1024
    // hits, at frames 0 and 1.
    for (int block = 0; block < 2; ++block) {
        for (int i = 0; i < 512; ++i)
            engine_trigger(core.get(), 1, 1.0f, velocity++);
        render(core.get(), 1);
    }
    engine_trigger(core.get(), 1, 1.0f, velocity++);
    render(core.get(), 1);

    EXPECT_TRUE(drain(core.get(), 0).empty());
    const std::vector<Hit> first = drain(core.get(), 100);
    const std::vector<Hit> rest = drain(core.get(), 5000);
    ASSERT_EQ(first.size(), 100u);
    ASSERT_EQ(rest.size(), std::size_t(HIT_RING_SLOTS - 100));
    EXPECT_EQ(first[0].velocity, 0);
    EXPECT_EQ(rest.front().velocity, 100);
    EXPECT_EQ(rest.back().velocity, HIT_RING_SLOTS - 1);
    EXPECT_EQ(rest.back().frame, 1);

    engine_trigger(core.get(), 1, 1.0f, 5);
    render(core.get(), 1);
    // The lost hit belonged to frame 2. Only the hit at frame 3 arrives, so a lost hit is not
    // delivered late.
    const std::vector<Hit> after = drain(core.get());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].frame, 3);
}

TEST(EngineSettings, AreClamped) {
    CorePtr core = make_core(RATE);
    engine_set_bpm(core.get(), 10.0);
    // The setter itself clamps, so no render is needed before reading the stored value.
    EXPECT_EQ(core->bpm.load(), 30.0);
    engine_set_bpm(core.get(), 301.0);
    EXPECT_EQ(core->bpm.load(), 300.0);
    engine_set_volume(core.get(), -1.0f);
    EXPECT_EQ(core->volume_target.load(), 0.0f);
    engine_set_volume(core.get(), 1.5f);
    EXPECT_EQ(core->volume_target.load(), 1.0f);
    EXPECT_EQ(engine_sample_rate(core.get()), RATE);
}

} // namespace
