// The MIDI take file: variable-length quantities, the exact bytes of a small take, and a reading
// of the written file by an independent reader (mido).
#include "cache_fixture.h"
#include "export/midi.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace exporting;

namespace {

std::vector<std::uint8_t> vlq(std::uint64_t value) {
    std::vector<std::uint8_t> out;
    append_vlq(out, value);
    return out;
}

TEST(Vlq, SevenBitGroupsMostSignificantFirstClampedToFourBytes) {
    struct Case {
        std::uint64_t value;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {0x40, {0x40}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {200, {0x81, 0x48}},
        {0x2000, {0xC0, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
        // Beyond the format's limit: clamped, never a fifth byte or a wrapped value.
        {0x10000000, {0xFF, 0xFF, 0xFF, 0x7F}},
        {0xFFFFFFFFFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(vlq(c.value), c.bytes);
    }
}

model::Model ready_take(std::int32_t bpm) {
    model::Model m;
    m.record_state = model::RecordState::TakeReady;
    m.take_bpm = bpm;
    m.loop_length = 2;
    return m;
}

// Two hits on one tick, user sounds with and without a note, a 200-tick and a 160-tick gap, a
// note-off on the tick of a later note-on, and velocities out of range.
model::Model small_take() {
    model::Model m = ready_take(120);
    m.user_sounds[1] = model::UserSound{"1-0.wav", "Bell", 42};
    m.user_sounds[5] = model::UserSound{"5-0.wav", "Knock", std::nullopt};
    // At 120 BPM a second is 960 ticks.
    m.take_events = {
        {6, 0.0, 100, 1},         // Kick, no user sound: General MIDI 36
        {7, 0.0, 0, 1},           // Snare 38, velocity 0 written as 1
        {1, 260.0 / 960, 300, 1}, // user sound with note 42; velocity 127
        {5, 0.5, 64, 1},          // user sound without note: 60 + 5; tick 480
        {8, 540.0 / 960, 90, 1},  // Clap 39, on the tick of the previous note-off
    };
    return m;
}

const std::vector<std::uint8_t> SMALL_TAKE_FILE = {
    'M',  'T',  'h',  'd',  0,    0,    0,    6,  0, 0, 0, 1, 0x01, 0xE0, // format 0, one track, 480 ticks
    'M',  'T',  'r',  'k',  0,    0,    0,    53,                         //
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,                             // tempo 500 000 µs
    0x00, 0x99, 36,   100,                                                // tick 0
    0x00, 0x99, 38,   1,                                                  // tick 0, after the kick
    0x3C, 0x89, 36,   0,                                                  // tick 60
    0x00, 0x89, 38,   0,                                                  // tick 60
    0x81, 0x48, 0x99, 42,   127,                                          // tick 260
    0x3C, 0x89, 42,   0,                                                  // tick 320
    0x81, 0x20, 0x99, 65,   64,                                           // tick 480
    0x3C, 0x89, 65,   0,                                                  // tick 540: the off first
    0x00, 0x99, 39,   90,                                                 // tick 540
    0x3C, 0x89, 39,   0,                                                  // tick 600
    0x00, 0xFF, 0x2F, 0x00,                                               // end of track
};

TEST(MidiFile, SmallTakeGivesTheExactBytes) {
    model::Model m = small_take();
    EXPECT_EQ(midi_file_bytes(take_midi_hits(m), m.take_bpm), SMALL_TAKE_FILE);
}

TEST(MidiFile, TempoBytesFollowTheTakeTempo) {
    struct Case {
        std::int32_t bpm;
        std::vector<std::uint8_t> tempo;
    };
    for (const Case& c : {Case{60, {0x0F, 0x42, 0x40}}, Case{120, {0x07, 0xA1, 0x20}},
                          Case{200, {0x04, 0x93, 0xE0}}, Case{90, {0x0A, 0x2C, 0x2B}}}) {
        SCOPED_TRACE(c.bpm);
        std::vector<std::uint8_t> bytes = midi_file_bytes({}, c.bpm);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 26, bytes.begin() + 29), c.tempo);
    }
}

TEST(MidiFile, TicksBeyondTheFormatAreClampedAndNaNCountsAsZero) {
    // A hit so late that its delta does not fit four bytes, and one at a time that is not a number.
    const MidiHit hits[] = {{1e12, 36, 100}, {std::nan(""), 38, 100}};
    std::vector<std::uint8_t> bytes = midi_file_bytes(hits, 120);
    const std::vector<std::uint8_t> events(bytes.begin() + 29, bytes.end());
    const std::vector<std::uint8_t> expected = {
        0x00, 0x99, 38,   100,                 // the NaN hit at tick 0
        0x3C, 0x89, 38,   0,                   // its note-off at 60
        0xFF, 0xFF, 0xFF, 0x7F, 0x99, 36, 100, // the late hit: the delta clamped
        0x3C, 0x89, 36,   0,                   //
        0x00, 0xFF, 0x2F, 0x00,
    };
    EXPECT_EQ(events, expected);
}

class WriteTakeMidi : public export_test::CacheFixture {};

TEST_F(WriteTakeMidi, NothingWithoutAReadyTake) {
    model::Model m = small_take();
    for (auto state :
         {model::RecordState::Idle, model::RecordState::CountIn, model::RecordState::Recording}) {
        m.record_state = state;
        EXPECT_FALSE(write_take_midi(m));
    }
    EXPECT_FALSE(std::filesystem::exists(takes()));
}

TEST_F(WriteTakeMidi, WritesTheFileInAFreshTakeFolderThatMidoReads) {
    const model::Model m = small_take();
    auto first = write_take_midi(m);
    auto second = write_take_midi(m);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename(), "my beat.mid");
    EXPECT_EQ(first->parent_path().parent_path(), takes());
    EXPECT_NE(first->parent_path(), second->parent_path());
    const std::string bytes = export_test::read_bytes(*first);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), SMALL_TAKE_FILE);

    const char* script =
        "import sys, mido\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "print(f.type, len(f.tracks), f.ticks_per_beat)\n"
        "for m in f.tracks[0]:\n"
        "    print(m.type, m.time, getattr(m, \"channel\", \"\"), getattr(m, \"note\", \"\"),"
        " getattr(m, \"velocity\", \"\"), getattr(m, \"tempo\", \"\"))\n";
    auto read = export_test::python_output(script, *first);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, "0 1 480\n"
                     "set_tempo 0    500000\n"
                     "note_on 0 9 36 100 \n"
                     "note_on 0 9 38 1 \n"
                     "note_off 60 9 36 0 \n"
                     "note_off 0 9 38 0 \n"
                     "note_on 200 9 42 127 \n"
                     "note_off 60 9 42 0 \n"
                     "note_on 160 9 65 64 \n"
                     "note_off 60 9 65 0 \n"
                     "note_on 0 9 39 90 \n"
                     "note_off 60 9 39 0 \n"
                     "end_of_track 0    \n");
}

} // namespace
