// The render path and the MIDI note-on path allocate nothing.
#include "engine/core.h"
#include "engine_helpers.h"
#include "support/alloc_guard.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine_test;

namespace {

TEST(EngineRealtime, RenderAndNoteOnAllocateNothing) {
    CorePtr core = make_core(48000.0);
    // The shortest sample lasts 20000 frames, over 156 blocks of 128, so ten new hits per block
    // fill the voices long before the first ones end.
    for (std::uint32_t pad = 0; pad < PAD_COUNT; ++pad)
        set_constant_sample(core.get(), pad, 20000 + 1000 * static_cast<std::int32_t>(pad), 0.01f);
    midi_map_set(36, 4);
    midi_set_engine(core.get());
    engine_set_metronome_enabled(core.get(), 1);
    engine_start_transport(core.get(), 0.0, 4);
    // One hit every 64 frames up to frame 6336, so the schedule is worked off while the guard is
    // watching.
    for (int i = 0; i < 100; ++i)
        engine_schedule_hit(core.get(), static_cast<std::uint32_t>(i % 9), 0.5f, 80, 64 * i);
    // All buffers are allocated before the guard starts; inside the loop they are only reused.
    std::vector<float> left(128), right(128);
    std::vector<std::int32_t> pads(128), velocities(128);
    std::vector<std::int64_t> frames(128);
    std::vector<float> gains(128);

    test_support::NoAllocationGuard guard;
    for (int block = 0; block < 400; ++block) {
        // Enough hits to keep all 48 voices busy and stealing, Hat chokes included.
        for (std::uint32_t pad = 0; pad < PAD_COUNT; ++pad)
            engine_trigger(core.get(), pad, 1.0f, 100);
        midi_note_on(36, 90);
        engine_set_volume(core.get(), block % 2 ? 1.0f : 0.5f);
        // Every seventh call, the first included, asks for zero frames, which must not allocate
        // either.
        engine_render(core.get(), left.data(), right.data(), block % 7 == 0 ? 0 : 128);
        engine_drain_hits(core.get(), pads.data(), frames.data(), velocities.data(), gains.data(), 128);
    }
    EXPECT_EQ(guard.violations(), 0u);
    // Proves that the voices really were all in use, so the count above covers the stealing path.
    EXPECT_EQ(busy_voices(core.get()), ENGINE_VOICES);
    midi_set_engine(nullptr);
}

} // namespace
