// The process-wide note map, midi_note_on and velocity_to_gain.
#include "engine/core.h"
#include "engine_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace engine;
using namespace engine_test;

namespace {

// The note map and flags belong to the process; every test leaves them unblocked and without a core.
class MidiTest : public ::testing::Test {
  protected:
    // Map entries stay set from test to test, so each test sets the notes it relies on.
    void TearDown() override {
        midi_set_blocked(0);
        midi_set_engine(nullptr);
    }
};

TEST(MidiMapFresh, ReadsEveryNoteAsUnmappedBeforeTheFirstSet) {
    // A child process started afresh, since other tests of this program may have set the map.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test program again for the child, so its map is untouched. The
    // result travels back as the exit code. After note 60 is set, notes 0 and 61 are read again,
    // because the first set must not turn the other notes into pad 0.
    EXPECT_EXIT(
        {
            bool unmapped = midi_map_get(0) == -1 && midi_map_get(60) == -1 && midi_note_on(0, 100) == -1;
            midi_map_set(60, 2);
            unmapped = unmapped && midi_map_get(0) == -1 && midi_map_get(61) == -1 && midi_map_get(60) == 2;
            std::exit(unmapped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MidiTest, MapSetAndGet) {
    midi_map_set(36, 6);
    midi_map_set(38, 7);
    EXPECT_EQ(midi_map_get(36), 6);
    EXPECT_EQ(midi_map_get(38), 7);
    midi_map_set(38, 9); // a pad of 9 or more clears the note
    EXPECT_EQ(midi_map_get(38), -1);
    midi_map_set(36, 0xFFFFFFFFu);
    EXPECT_EQ(midi_map_get(36), -1);
    midi_map_set(128, 1); // out of range: ignored
    EXPECT_EQ(midi_map_get(128), -1);
    // Reading out of range gives the same -1 as an unmapped note, so callers need no range check
    // of their own.
    EXPECT_EQ(midi_map_get(0xFFFFFFFFu), -1);
}

TEST_F(MidiTest, NoteOnReturnsThePadOrMinusOneOrMinusTwoWhileBlocked) {
    midi_map_set(40, 3);
    midi_map_set(41, NO_PAD);
    CorePtr core = make_core();
    midi_set_engine(core.get());
    struct Case {
        std::uint32_t note;
        std::int32_t unblocked;
    };
    // Blocking is decided before the map is looked at: while blocked, even the unmapped note 41
    // and the out-of-range note 128 return MIDI_BLOCKED.
    for (const Case c : {Case{40, 3}, Case{41, MIDI_NOT_MAPPED}, Case{128, MIDI_NOT_MAPPED}}) {
        midi_set_blocked(1);
        EXPECT_EQ(midi_note_on(c.note, 100), MIDI_BLOCKED) << c.note;
        midi_set_blocked(0);
        EXPECT_EQ(midi_note_on(c.note, 100), c.unblocked) << c.note;
    }
    // Only the one unblocked, mapped note reached the engine, with the velocity's gain.
    render(core.get(), 8);
    // A note becomes a hit only once a render has taken it from the ring, so the drain has to come
    // after the render.
    const std::vector<Hit> hits = drain(core.get());
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].pad, 3);
    EXPECT_EQ(hits[0].velocity, 100);
    EXPECT_EQ(hits[0].gain, velocity_to_gain(100));
}

TEST_F(MidiTest, NoteOnReturnsThePadWithoutACoreAndWhenTheRingIsFull) {
    midi_map_set(50, 8);
    EXPECT_EQ(midi_note_on(50, 64), 8);
    CorePtr core = make_core();
    midi_set_engine(core.get());
    // The last ten notes find the ring full. They are dropped, yet the caller still gets the pad,
    // so the return value does not tell whether the note will sound.
    for (int i = 0; i < COMMAND_RING_SLOTS + 10; ++i)
        ASSERT_EQ(midi_note_on(50, 64), 8);
    render(core.get(), 1);
    EXPECT_EQ(drain(core.get()).size(), std::size_t(COMMAND_RING_SLOTS));
}

TEST_F(MidiTest, UiCommandsComeBeforeMidiCommandsInABlock) {
    midi_map_set(60, 1);
    CorePtr core = make_core();
    midi_set_engine(core.get());
    // Pushed first but reported second: MIDI and UI commands wait in separate rings, and a render
    // empties the UI ring first. Order holds within a ring, not between them.
    midi_note_on(60, 127);
    engine_trigger(core.get(), 2, 1.0f, 100);
    render(core.get(), 1);
    const std::vector<Hit> hits = drain(core.get());
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].pad, 2);
    EXPECT_EQ(hits[1].pad, 1);
}

TEST_F(MidiTest, FreeingTheMidiCoreClearsIt) {
    midi_map_set(70, 0);
    CorePtr other = make_core();
    // A raw pointer, since the test frees this core by hand and then checks what is left of it.
    EngineCore* core = engine_new(48000.0);
    midi_set_engine(core);
    // release() gives up ownership, so the core is not freed a second time at the end of the test.
    engine_free(other.release()); // not the MIDI core: it stays
    EXPECT_EQ(g_midi_engine.load(), core);
    engine_free(core);
    EXPECT_EQ(g_midi_engine.load(), nullptr);
    // The note still returns its pad, here 0, which must not be mistaken for "unmapped" (-1), and
    // the freed core is no longer reached.
    EXPECT_EQ(midi_note_on(70, 100), 0);
}

// The gains fit -30 dB × (127 - velocity) / 126: 64 lies halfway at -15 dB, which is 0.1778, and 1
// lies at -30 dB, which is 0.03162. Velocities below 1 count as 1, those above 127 as 127.
TEST(VelocityToGain, SpansThirtyDecibels) {
    struct Case {
        std::int32_t velocity;
        float gain;
        float tolerance;
    };
    for (const Case c : {Case{127, 1.0f, 0.0f}, Case{100, 0.4770f, 5e-4f}, Case{64, 0.1778f, 5e-4f},
                         Case{1, 0.03162f, 5e-5f}, Case{0, 0.03162f, 5e-5f}, Case{-5, 0.03162f, 5e-5f},
                         Case{200, 1.0f, 0.0f}})
        EXPECT_NEAR(velocity_to_gain(c.velocity), c.gain, c.tolerance) << c.velocity;
    // Exact on purpose: full velocity must leave the sample's level untouched.
    EXPECT_EQ(velocity_to_gain(127), 1.0f);
}

} // namespace
