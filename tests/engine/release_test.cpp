// When a sample taken off a pad may be freed: only after the render has shown that no voice can
// reach it any more.
#include "engine/core.h"
#include "engine_helpers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;
using namespace engine_test;

namespace {

constexpr std::int32_t FRAMES = 1000;

struct Swapped {
    EngineSample* old_sample;
    std::int64_t blocks_at_swap;
};

// Installs a 1000-frame sample on pad 0, then swaps it for another one and returns the old one.
EngineSample* install(EngineCore* core) {
    std::vector<float> data(FRAMES, 0.5f);
    EngineSample* sample = sample_new(data.data(), nullptr, FRAMES);
    sample_free(engine_set_pad_sample(core, 0, sample));
    return sample;
}

Swapped swap_out(EngineCore* core) {
    std::vector<float> data(FRAMES, 0.25f);
    EngineSample* old = engine_set_pad_sample(core, 0, sample_new(data.data(), nullptr, FRAMES));
    return {old, engine_blocks_rendered(core)};
}

TEST(EngineRelease, ASampleAVoicePlaysIsReleasedOnlyAfterThatVoiceEnds) {
    CorePtr core = make_core();
    EngineSample* first = install(core.get());
    engine_trigger_default(core.get(), 0);
    render(core.get(), 100);
    const Swapped swapped = swap_out(core.get());
    ASSERT_EQ(swapped.old_sample, first);

    // A hit after the swap plays the new sample; the old voice plays on for 900 frames.
    engine_trigger_default(core.get(), 0);
    std::int32_t played = 100;
    while (played < FRAMES) {
        EXPECT_EQ(engine_sample_released(core.get(), first, swapped.blocks_at_swap), 0) << played;
        render(core.get(), 100);
        played += 100;
    }
    // The voice has played its last frame; the next block frees it.
    EXPECT_EQ(engine_sample_released(core.get(), first, swapped.blocks_at_swap), 0);
    render(core.get(), 100);
    EXPECT_EQ(engine_sample_released(core.get(), first, swapped.blocks_at_swap), 1);
    // The new sample is still held by the second voice: dated now, it is not released.
    EXPECT_EQ(engine_sample_released(core.get(), core->pads[0].load(), engine_blocks_rendered(core.get())),
              0);
    sample_free(first);
}

TEST(EngineRelease, NothingIsReleasedWhileNothingRenders) {
    CorePtr core = make_core();
    EngineSample* first = install(core.get());
    engine_trigger_default(core.get(), 0);
    render(core.get(), 100);
    // The stream stops under the voice: however long it waits, the sample is not released.
    const Swapped swapped = swap_out(core.get());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(engine_sample_released(core.get(), first, swapped.blocks_at_swap), 0);
    // It comes back with the same core; the voice plays out and only then the sample goes.
    render(core.get(), 500);
    EXPECT_EQ(engine_sample_released(core.get(), first, swapped.blocks_at_swap), 0);
    render(core.get(), 500);
    EXPECT_EQ(engine_sample_released(core.get(), first, swapped.blocks_at_swap), 1);
    sample_free(first);
}

TEST(EngineRelease, OneBlockAfterTheSwapIsNotEnoughEvenWithoutAVoice) {
    CorePtr core = make_core();
    EngineSample* first = install(core.get());
    // The block under way at the swap may have read the pad before it and start a voice on the old
    // sample after it; only the end of the block after that one settles the matter.
    const Swapped swapped = swap_out(core.get());
    render(core.get(), 100);
    EXPECT_EQ(engine_sample_released(core.get(), first, swapped.blocks_at_swap), 0);
    render(core.get(), 100);
    EXPECT_EQ(engine_sample_released(core.get(), first, swapped.blocks_at_swap), 1);
    sample_free(first);
}

} // namespace
