// Voices: stealing, waiting, the Hat choke, hits without samples and scheduled hits.
#include "engine/core.h"
#include "engine_helpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;
using namespace engine_test;

namespace {

// Checks how hits become voices by rendering small blocks and reading the core's voice table,
// schedule and clock directly. A triggered or scheduled hit is taken at a render, is reported in
// the hit ring, and gets a voice if its pad has a sample with frames: the first free one, or else
// the oldest. A voice with a null sample is free, and a negative position means it is still
// waiting to sound. Block lengths and sample lengths are chosen together, since they decide which
// voices are still busy when the next hit comes.
constexpr double RATE = 48000.0;

// Stealing goes by start frame, with the index deciding between equal starts. The sample lasts
// 480000 frames, so no voice ends by itself and frees a place during the test.
TEST(EngineVoices, StealsTheOldestVoiceAndTheLowerIndexOfEqualStarts) {
    CorePtr core = make_core(RATE);
    set_constant_sample(core.get(), 0, 480000, 0.001f);
    // Voices 0 and 1 start at frame 0; voices 2..47 at frames 1..46.
    engine_trigger(core.get(), 0, 1.0f, 100);
    engine_trigger(core.get(), 0, 1.0f, 100);
    render(core.get(), 1);
    for (int i = 1; i <= 46; ++i) {
        engine_trigger(core.get(), 0, 1.0f, 100);
        render(core.get(), 1);
    }
    ASSERT_EQ(busy_voices(core.get()), 48);

    // Voices 0 and 1 share start 0, so the lower index goes first; then come voice 2 with start 1
    // and voice 3 with start 2. A stolen voice gets a new start and so becomes the youngest, which
    // keeps it from being stolen again at once.
    const std::int64_t expected_stolen[] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        engine_trigger(core.get(), 0, 1.0f, 100);
        // Read before the render, which advances it: a triggered hit starts at the first frame of
        // the block that takes it.
        const std::int64_t clock = core->clock;
        render(core.get(), 1);
        EXPECT_EQ(core->voices[expected_stolen[i]].start, clock) << "hit " << i;
    }
    EXPECT_EQ(core->voices[4].start, 3);
    EXPECT_EQ(busy_voices(core.get()), 48);
}

TEST(EngineVoices, TakesTheFirstFreeVoiceInIndexOrder) {
    CorePtr core = make_core(RATE);
    set_constant_sample(core.get(), 0, 48000, 0.01f);
    set_constant_sample(core.get(), 1, 10, 0.01f);
    engine_trigger(core.get(), 0, 1.0f, 100); // voice 0
    engine_trigger(core.get(), 1, 1.0f, 100); // voice 1: ends after 10 frames
    engine_trigger(core.get(), 0, 1.0f, 100); // voice 2
    // 32 frames outlast the 10-frame sample but not the long ones, which leaves a gap at voice 1
    // between two busy voices.
    render(core.get(), 32);
    ASSERT_EQ(core->voices[1].sample, nullptr);
    engine_trigger(core.get(), 0, 1.0f, 100);
    render(core.get(), 1);
    EXPECT_EQ(core->voices[1].start, 32);
    EXPECT_EQ(core->voices[3].sample, nullptr);
}

// A sample whose frames count up, so the first sounding frame shows which sample frame plays.
void set_ramp_sample(EngineCore* core, std::uint32_t pad, std::int32_t frames) {
    std::vector<float> data(static_cast<std::size_t>(frames));
    // Counting starts at 0.001, not at zero, so that the sample's first frame can be told from
    // silence.
    for (std::int32_t i = 0; i < frames; ++i)
        data[static_cast<std::size_t>(i)] = 0.001f * static_cast<float>(i + 1);
    // The pad hands back a sample that the caller must free, and the new one then belongs to the
    // core.
    sample_free(engine_set_pad_sample(core, pad, sample_new(data.data(), nullptr, frames)));
}

TEST(EngineVoices, AWaitingVoiceCarriesItsWaitIntoTheNextBlocks) {
    struct Case {
        std::int32_t wait;
        std::int32_t first_sounding_frame_of_second_block;
    };
    const float m = master_factor(0.7f);
    for (const Case c : {Case{128, 0}, Case{130, 2}, Case{255, 127}}) {
        CorePtr core = make_core(RATE);
        set_ramp_sample(core.get(), 0, 1000);
        Voice& voice = core->voices[0];
        // A scheduled hit stays in the schedule until the block that contains its frame, so a wait
        // of a whole block or more is written into the voice directly. The position starts at
        // minus the wait and counts up to zero, where the sample begins.
        voice = Voice{core->pads[0].load(), -c.wait, 0, 1.0f, 1.0f, 1.0f, c.wait};
        const Block first = render(core.get(), 128);
        for (float value : first.left)
            ASSERT_EQ(value, 0.0f) << "wait " << c.wait;
        // A wait of 130 leaves -2 after 128 frames, so the second block is silent for two frames
        // and sounds from index 2.
        EXPECT_EQ(voice.position, 128 - c.wait);
        const Block second = render(core.get(), 128);
        const auto k = static_cast<std::size_t>(c.first_sounding_frame_of_second_block);
        for (std::size_t i = 0; i < k; ++i)
            EXPECT_EQ(second.left[i], 0.0f) << "wait " << c.wait;
        // No 0.9 here, unlike for a triggered hit: the voice was filled in by hand with gain 1.
        EXPECT_FLOAT_EQ(second.left[k], 0.001f * m) << "wait " << c.wait;
    }
}

TEST(EngineVoices, AScheduledHitWaitsForItsFrameWithinTheBlock) {
    CorePtr core = make_core(RATE);
    set_ramp_sample(core.get(), 0, 1000);
    engine_schedule_hit(core.get(), 0, 1.0f, 100, 100);
    const Block block = render(core.get(), 128);
    EXPECT_EQ(block.left[99], 0.0f);
    // Exact equality works only with the factors grouped as here, since another order may round
    // differently. The velocity of 100 does not affect the level.
    EXPECT_EQ(block.left[100], (0.001f * (1.0f * 0.9f)) * master_factor(0.7f));
    EXPECT_EQ(block.right[101], (0.002f * (1.0f * 0.9f)) * master_factor(0.7f));
}

TEST(EngineVoices, HatChokesTheOpenHatWithATenMillisecondFade) {
    for (const bool hat_has_sample : {true, false}) {
        SCOPED_TRACE(hat_has_sample ? "hat with a sample" : "hat without a sample");
        CorePtr core = make_core(RATE);
        set_constant_sample(core.get(), OPEN_HAT_PAD, 48000, 0.5f);
        set_constant_sample(core.get(), 5, 48000, 0.25f); // another pad, not choked
        // The Hat's own sample is silent, so it adds nothing to the levels measured below. Without
        // a sample no Hat voice starts, yet the choke must still happen.
        if (hat_has_sample)
            set_constant_sample(core.get(), HAT_PAD, 48000, 0.0f);
        engine_trigger(core.get(), OPEN_HAT_PAD, 1.0f, 100);
        const float level = render(core.get(), 128).left[127];
        engine_trigger(core.get(), 5, 1.0f, 100);
        // The first two blocks separate the levels: the Open Hat alone, then both pads minus that.
        // The sum stays below one, about 0.66, so the master's tanh does not disturb the
        // subtraction.
        const float other = render(core.get(), 128).left[127] - level;

        engine_trigger(core.get(), HAT_PAD, 1.0f, 100);
        const std::vector<float> out = render_left(core.get(), 4096);
        // The level falls by a factor e in 10 ms, which is 480 frames: 1 at frame 0, about 0.37 at
        // frame 480.
        const double decay = std::exp(-1.0 / (0.01 * RATE));
        // The envelope drops below 0.0005 after ln(0.0005) / ln(decay) frames, about 3649.
        const auto end = static_cast<std::size_t>(std::ceil(std::log(0.0005) / std::log(decay)));
        for (const std::size_t k : {std::size_t(0), std::size_t(480), std::size_t(2000), end - 1})
            EXPECT_NEAR(out[k] - other, level * std::pow(decay, double(k)), 1e-4 * level) << "frame " << k;
        EXPECT_FLOAT_EQ(out[end + 1], other);
        EXPECT_FLOAT_EQ(out[4095], other);
        // The faded voice must be freed, not left running silently. Its sample of 48000 frames
        // would otherwise still be playing here.
        for (const Voice& voice : core->voices)
            EXPECT_FALSE(voice.sample && voice.pad == OPEN_HAT_PAD);
    }
}

TEST(EngineVoices, AHitIsReportedWithTheCommandGainWhetherOrNotAVoiceStarts) {
    struct Case {
        const char* what;
        std::int32_t sample_frames; // -1: no sample at all
        bool sounds;
    };
    for (const Case c :
         {Case{"no sample", -1, false}, Case{"empty sample", 0, false}, Case{"sample", 100, true}}) {
        SCOPED_TRACE(c.what);
        CorePtr core = make_core(RATE);
        if (c.sample_frames >= 0)
            sample_free(engine_set_pad_sample(
                core.get(), 2, sample_new(std::vector<float>(100, 0.5f).data(), nullptr, c.sample_frames)));
        // Moves the clock to 64, so that a hit reported with frame 0 would show.
        render(core.get(), 64);
        engine_trigger(core.get(), 2, 0.8f, 90);
        const Block block = render(core.get(), 64);
        const std::vector<Hit> hits = drain(core.get());
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(hits[0].pad, 2);
        EXPECT_EQ(hits[0].frame, 64);
        EXPECT_EQ(hits[0].velocity, 90);
        EXPECT_EQ(hits[0].gain, 0.8f);
        // The sample has 100 frames and only 64 were rendered, so a voice that started is still
        // busy.
        EXPECT_EQ(busy_voices(core.get()), c.sounds ? 1 : 0);
        EXPECT_EQ(block.left[0] != 0.0f, c.sounds);
        if (c.sounds) {
            // The hit reports the gain as it was given, 0.8, while the voice carries it scaled by
            // 0.9.
            EXPECT_EQ(core->voices[0].gain, 0.8f * 0.9f);
        }
    }
}

TEST(EngineVoices, PadsAboveEightAreNeitherQueuedNorInstalled) {
    CorePtr core = make_core(RATE);
    // Pads run from 0 to 8. A refused pad number comes back unchanged and nothing is written to
    // the ring.
    EXPECT_EQ(engine_trigger(core.get(), 9, 1.0f, 100), 9u);
    EXPECT_EQ(engine_schedule_hit(core.get(), 0xFFFFFFFFu, 1.0f, 100, 0), 0xFFFFFFFFu);
    EXPECT_EQ(core->ui_ring.write.load(), 0);
    EngineSample* sample = sample_new(std::vector<float>(4, 0.5f).data(), nullptr, 4);
    // A refused sample is handed straight back, so the caller still owns it and frees it.
    EXPECT_EQ(engine_set_pad_sample(core.get(), 9, sample), sample);
    sample_free(sample);
}

TEST(EngineSchedule, DueHitsStartAtTheirFrameLateOnesAtTheBlockStartTheRestWait) {
    CorePtr core = make_core(RATE);
    render(core.get(), 256);
    engine_schedule_hit(core.get(), 0, 1.0f, 100, 10);   // already past
    engine_schedule_hit(core.get(), 1, 1.0f, 100, 1000); // later
    engine_schedule_hit(core.get(), 2, 1.0f, 100, 300);  // in the next block
    // The block covers frames 256 to 383: the hit for 10 is moved to 256, the one for 300 keeps
    // its frame and the one for 1000 stays scheduled.
    render(core.get(), 128);
    std::vector<Hit> hits = drain(core.get());
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].pad, 0);
    EXPECT_EQ(hits[0].frame, 256);
    EXPECT_EQ(hits[1].pad, 2);
    EXPECT_EQ(hits[1].frame, 300);
    ASSERT_EQ(core->schedule_count, 1);
    EXPECT_EQ(core->schedule[0].frame, 1000);

    engine_clear_schedule(core.get());
    // Runs well past frame 1000, where the cleared hit would have sounded.
    render_left(core.get(), 2000);
    EXPECT_TRUE(drain(core.get()).empty());
}

TEST(EngineSchedule, AnEmptyBlockTakesCommandsAndStartsDueHitsWithoutAdvancing) {
    CorePtr core = make_core(RATE);
    set_constant_sample(core.get(), 0, 100, 0.5f);
    render(core.get(), 50);
    engine_set_volume(core.get(), 0.2f);
    engine_trigger(core.get(), 0, 1.0f, 100);
    engine_schedule_hit(core.get(), 1, 1.0f, 100, 20);
    render(core.get(), 0);
    const std::vector<Hit> hits = drain(core.get());
    // The late hit for frame 20 is reported at 50, the clock's position, just like the triggered
    // one.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].frame, 50);
    EXPECT_EQ(hits[1].frame, 50);
    EXPECT_EQ(engine_frames_rendered(core.get()), 50);
    // Only pad 0 has a sample, so two hits give one voice.
    EXPECT_EQ(busy_voices(core.get()), 1);
    // With no frames to ramp over, the volume goes straight to its target.
    EXPECT_EQ(core->volume_current, 0.2f);
}

} // namespace
