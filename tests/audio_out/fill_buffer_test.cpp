// The render callback: interleaving for 1, 2, 3 and more channels, chunks past 8192 frames, and
// no allocation on the render thread.
#include "audio/output.h"
#include "support/alloc_guard.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// An engine that plays one hit of a sound whose channels differ, so that a swap or a missed
// channel shows.
engine::EngineCore* playing_engine() {
    // Each call builds a new engine in the same state, so a reference render and a callback render
    // start from the same frame. The caller owns the engine and must pass it to engine_free.
    engine::EngineCore* core = engine::engine_new(48000);
    std::vector<float> left(20000), right(20000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // Left runs from 0 up to about 0.49 and right from -0.25 to -0.19, so the two source
        // channels differ in every frame.
        left[i] = 0.5f * float(i % 64) / 64.0f;
        right[i] = -0.25f + 0.01f * float(i % 7);
    }
    engine::engine_set_pad_sample(core, 0, engine::sample_new(left.data(), right.data(), int(left.size())));
    engine::engine_trigger(core, 0, 1.0f, 100);
    return core;
}

struct Reference {
    std::vector<float> left, right;
};

// What the engine renders on its own for `frames` frames.
Reference reference(std::size_t frames) {
    engine::EngineCore* core = playing_engine();
    Reference out{std::vector<float>(frames), std::vector<float>(frames)};
    engine::engine_render(core, out.left.data(), out.right.data(), std::int32_t(frames));
    engine::engine_free(core);
    return out;
}

TEST(FillOutputBuffer, InterleavesByChannelCount) {
    constexpr std::size_t FRAMES = 512;
    const Reference ref = reference(FRAMES);
    for (std::size_t channels : {1u, 2u, 3u, 6u}) {
        SCOPED_TRACE(channels);
        auto state = std::make_unique<audio::OutputCallbackState>();
        state->engine = playing_engine();
        state->channels = channels;
        // 9.0 lies outside the source's range, so a value the callback fails to write stands out.
        // The channels past the second must come back as 0.
        std::vector<float> buffer(FRAMES * channels, 9.0f);
        {
            // The guard's scope holds just the call under test, since creating the state, the
            // engine and the buffer allocates. The count is read while the guard is still alive.
            test_support::NoAllocationGuard guard;
            audio::fill_output_buffer(*state, buffer);
            EXPECT_EQ(guard.violations(), 0u);
        }
        for (std::size_t f = 0; f < FRAMES; ++f) {
            const float* frame = &buffer[f * channels];
            if (channels == 1) {
                // Mono is the mean of both sides, compared with a few units of rounding allowed.
                // The copied channels below must match exactly.
                ASSERT_FLOAT_EQ(frame[0], (ref.left[f] + ref.right[f]) * 0.5f) << f;
                continue;
            }
            ASSERT_EQ(frame[0], ref.left[f]) << f;
            ASSERT_EQ(frame[1], ref.right[f]) << f;
            for (std::size_t c = 2; c < channels; ++c)
                ASSERT_EQ(frame[c], 0.0f) << f << " channel " << c;
        }
        engine::engine_free(state->engine);
    }
}

TEST(FillOutputBuffer, ABufferLongerThanAChunkIsRenderedInPieces) {
    // With chunks of 8192 frames this makes 10000: one full chunk and a rest of 1808. The sound
    // lasts 20000 frames, so source material spans the seam.
    constexpr std::size_t FRAMES = audio::RENDER_CHUNK_FRAMES + 1808;
    const Reference ref = reference(FRAMES);
    auto state = std::make_unique<audio::OutputCallbackState>();
    state->engine = playing_engine();
    // The channel count keeps its default in this test, and the buffer size and the indexing below
    // rely on that being 2.
    std::vector<float> buffer(FRAMES * 2);
    audio::fill_output_buffer(*state, buffer);
    EXPECT_EQ(engine::engine_frames_rendered(state->engine), std::int64_t(FRAMES));
    for (std::size_t f = 0; f < FRAMES; ++f) {
        ASSERT_EQ(buffer[2 * f], ref.left[f]) << f;
        ASSERT_EQ(buffer[2 * f + 1], ref.right[f]) << f;
    }
    engine::engine_free(state->engine);
}

TEST(FillOutputBuffer, APartialFrameIsLeftAlone) {
    auto state = std::make_unique<audio::OutputCallbackState>();
    state->engine = playing_engine();
    state->channels = 3;
    // Two values at three channels make no whole frame, so nothing is rendered and the engine's
    // frame count stays 0.
    std::vector<float> short_buffer(2, 9.0f);
    audio::fill_output_buffer(*state, short_buffer);
    EXPECT_EQ(short_buffer, std::vector<float>(2, 9.0f));
    EXPECT_EQ(engine::engine_frames_rendered(state->engine), 0);

    // Seven values make two frames; the seventh stays.
    std::vector<float> ragged(7, 9.0f);
    audio::fill_output_buffer(*state, ragged);
    EXPECT_EQ(engine::engine_frames_rendered(state->engine), 2);
    EXPECT_EQ(ragged[6], 9.0f);
    // Index 2 is the third channel of the first frame, silenced like any channel past the second.
    EXPECT_EQ(ragged[2], 0.0f);
    engine::engine_free(state->engine);
}

} // namespace
