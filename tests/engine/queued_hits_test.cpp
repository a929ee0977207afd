// Hits queued while nothing rendered the core are dropped when a stream starts on it; what else was
// queued, and what comes after, still applies.
#include "engine/core.h"
#include "engine_helpers.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine_test;

namespace {

TEST(EngineQueuedHits, HitsQueuedBeforeAStreamStartsAreDroppedAndTheRestApplies) {
    CorePtr core = make_core();
    for (std::uint32_t pad = 0; pad < 3; ++pad)
        set_constant_sample(core.get(), pad, 48000, 0.1f);
    midi_map_set(60, 2);
    midi_set_blocked(0);
    midi_set_engine(core.get());

    // No stream: ten pad hits, a scheduled hit, a MIDI note, a tempo, a volume and a transport start.
    for (int i = 0; i < 10; ++i)
        engine_trigger(core.get(), 0, 1.0f, 100);
    engine_schedule_hit(core.get(), 1, 1.0f, 90, 0);
    EXPECT_EQ(midi_note_on(60, 127), 2);
    engine_set_volume(core.get(), 0.5f);
    engine_set_bpm(core.get(), 90.0);
    engine_start_transport(core.get(), 0.0, 0);

    // The stream starts, and a new hit comes after it.
    engine_drop_queued_hits(core.get());
    engine_trigger(core.get(), 1, 1.0f, 64);
    const Block block = render(core.get(), 128);

    const std::vector<Hit> hits = drain(core.get());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].pad, 1);
    EXPECT_EQ(hits[0].velocity, 64);
    EXPECT_EQ(busy_voices(core.get()), 1);
    EXPECT_EQ(engine_transport_running(core.get()), 1);
    EXPECT_NEAR(block.left[127], 0.1f * 0.9f * master_factor(0.5f), 1e-6);

    // Later hits and MIDI notes play as ever.
    engine_trigger(core.get(), 0, 1.0f, 100);
    EXPECT_EQ(midi_note_on(60, 127), 2);
    render(core.get(), 128);
    EXPECT_EQ(drain(core.get()).size(), 2u);
    midi_set_engine(nullptr);
}

} // namespace
