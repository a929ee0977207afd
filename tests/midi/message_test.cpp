// The note-on filter and the callback of every port: what plays, what reaches the UI, and that the
// callback allocates nothing.
#include "engine/engine.h"
#include "midi/message.h"
#include "support/alloc_guard.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// One row pairs the raw bytes of a message with the note expected from it; an empty optional means
// the filter must reject the message.
struct FilterCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<midi::NoteBytes> note;
};

class NoteOnFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NoteOnFilter, KeepsOnlyNoteOnsWithAVelocity) {
    const FilterCase& c = GetParam();
    std::optional<midi::NoteBytes> got = midi::note_on_of(c.bytes);
    // Stops the test when the two disagree about there being a note, so the reads of c.note below
    // never touch an empty optional.
    ASSERT_EQ(got.has_value(), c.note.has_value());
    if (got) {
        EXPECT_EQ(got->note, c.note->note);
        EXPECT_EQ(got->velocity, c.note->velocity);
    }
}

// The upper half of the first byte selects the message and the lower half the channel, so 0x94 is
// a note-on on channel 5. Data bytes keep only their lower seven bits: 0xA4 becomes 36 and 0xFF
// becomes 127, while a velocity of 0x80 becomes 0 and turns the message into a note-off.
INSTANTIATE_TEST_SUITE_P(
    Messages, NoteOnFilter,
    ::testing::Values(FilterCase{"NoteOnChannel1", {0x90, 36, 127}, midi::NoteBytes{36, 127}},
                      FilterCase{"NoteOnChannel5", {0x94, 36, 127}, midi::NoteBytes{36, 127}},
                      FilterCase{"NoteOnChannel16", {0x9F, 38, 1}, midi::NoteBytes{38, 1}},
                      FilterCase{"VelocityZeroIsANoteOff", {0x90, 36, 0}, std::nullopt},
                      FilterCase{"NoteOff", {0x80, 36, 64}, std::nullopt},
                      FilterCase{"NoteOffChannel16", {0x8F, 36, 64}, std::nullopt},
                      FilterCase{"Controller", {0xB0, 7, 100}, std::nullopt},
                      FilterCase{"ProgramChange", {0xC0, 5}, std::nullopt},
                      FilterCase{"PolyPressure", {0xA0, 36, 90}, std::nullopt},
                      FilterCase{"TwoByteNoteOn", {0x90, 36}, std::nullopt},
                      FilterCase{"OneByte", {0x90}, std::nullopt}, FilterCase{"Empty", {}, std::nullopt},
                      FilterCase{"TopBitsInDataAreDropped", {0x90, 0xA4, 0xFF}, midi::NoteBytes{36, 127}},
                      FilterCase{"VelocityOnlyTopBitIsZero", {0x90, 36, 0x80}, std::nullopt},
                      FilterCase{
                          "LongerMessageUsesItsFirstThree", {0x99, 42, 90, 0x00}, midi::NoteBytes{42, 90}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// The note map and flags belong to the process: each test sets what it needs and leaves the map
// unblocked without a core.
class OnMidiMessage : public ::testing::Test {
  protected:
    OnMidiMessage() {
        engine::midi_map_set(36, 6);
        engine::midi_map_set(50, engine::NO_PAD);
    }
    ~OnMidiMessage() override {
        engine::midi_set_blocked(0);
        engine::midi_set_engine(nullptr);
    }
    // Empties the queue in the order the notes were pushed, so a second call would return only
    // what came in since.
    std::vector<midi::NoteOn> queued() {
        std::vector<midi::NoteOn> notes;
        input.notes.drain([&](const midi::NoteOn& note) { notes.push_back(note); });
        return notes;
    }
    midi::MidiInput input;
};

// The pad is settled when the message arrives: a note without a pad and a blocked one are still
// queued, with a marker in place of the pad number.
TEST_F(OnMidiMessage, QueuesEveryNoteOnWithItsPadAlsoUnmappedAndBlocked) {
    const std::uint8_t kick[] = {0x94, 36, 127};
    const std::uint8_t unmapped[] = {0x90, 50, 20};
    const std::uint8_t off[] = {0x80, 36, 0};
    midi::on_midi_message(input, 0, kick);
    midi::on_midi_message(input, 0, unmapped);
    midi::on_midi_message(input, 0, off);
    engine::midi_set_blocked(1);
    midi::on_midi_message(input, 0, kick);
    std::vector<midi::NoteOn> notes = queued();
    // Four messages went in and the note-off left nothing. A wrong count ends the test here,
    // before the indexing below.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].pad, 6);
    EXPECT_EQ(notes[1].pad, engine::MIDI_NOT_MAPPED);
    EXPECT_EQ(notes[2].pad, engine::MIDI_BLOCKED);
    EXPECT_EQ(notes[2].note, 36u);
    EXPECT_EQ(notes[2].velocity, 127u);
}

TEST_F(OnMidiMessage, PlaysTheMappedPadAtTheVelocitysGainWithoutAllocating) {
    engine::EngineCore* core = engine::engine_new(48000);
    engine::midi_set_engine(core);
    const std::uint8_t kick[] = {0x94, 36, 64};
    const std::uint8_t off[] = {0x84, 36, 64};
    {
        // The guard lives only for this block, because the buffers further down allocate.
        test_support::NoAllocationGuard guard;
        midi::on_midi_message(input, 0, kick);
        midi::on_midi_message(input, 0, off);
        EXPECT_EQ(guard.violations(), 0u);
    }
    std::vector<float> left(128), right(128);
    engine::engine_render(core, left.data(), right.data(), 128);
    std::int32_t pads[4], velocities[4];
    std::int64_t frames[4];
    float gains[4];
    // There is room for four hits although one is expected, so a hit caused by the note-off would
    // show up as a count of 2.
    ASSERT_EQ(engine::engine_drain_hits(core, pads, frames, velocities, gains, 4), 1);
    EXPECT_EQ(pads[0], 6);
    EXPECT_EQ(velocities[0], 64);
    EXPECT_FLOAT_EQ(gains[0], engine::velocity_to_gain(64));
    // The process-wide pointer is cleared before the core is freed; in the other order it would
    // point to freed memory for a moment.
    engine::midi_set_engine(nullptr);
    engine::engine_free(core);
}

TEST(NoteQueue, DropsWhatDoesNotFitAndKeepsTheOrderOfTheRest) {
    auto queue = std::make_unique<midi::NoteQueue>();
    // Nothing is drained in between, so the last five pushes find the queue full. Dropping the
    // oldest instead would make the first drained note 5 rather than 0.
    for (std::uint32_t i = 0; i < midi::NoteQueue::SLOTS + 5; ++i)
        queue->push(midi::NoteOn{i % 128, 1, 0});
    EXPECT_EQ(queue->dropped(), 5u);
    std::uint32_t expected = 0;
    bool in_order = true;
    // The note numbers wrap at 128, so the running count is wrapped the same way before comparing.
    const std::size_t taken = queue->drain([&](const midi::NoteOn& note) {
        in_order = in_order && note.note == expected % 128;
        ++expected;
    });
    EXPECT_EQ(taken, midi::NoteQueue::SLOTS);
    EXPECT_TRUE(in_order);
    EXPECT_TRUE(queue->push(midi::NoteOn{1, 1, 0})); // room again once drained
}

} // namespace
