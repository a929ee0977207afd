// The note map rebuilt from the General MIDI defaults and the learned notes, and learning a note.
#include "engine/engine.h"
#include "midi/note_map.h"

#include <gtest/gtest.h>

namespace {

using Learned = std::map<std::int32_t, std::uint64_t>;

TEST(RebuildNoteMap, GivesTheDefaultsAndNothingElse) {
    engine::midi_map_set(60, 4); // left over from before: cleared by the rebuild
    midi::LearnedNotes learned = midi::rebuild_note_map({});
    const std::map<std::uint32_t, std::int32_t> expected = {
        {35, 0}, {36, 6}, {37, 5}, {38, 7}, {40, 7}, {39, 8}, {42, 3}, {44, 3},
        {46, 4}, {49, 2}, {52, 2}, {55, 2}, {57, 2}, {69, 1}, {70, 1}, {82, 1}};
    for (std::uint32_t note = 0; note < 128; ++note) {
        auto it = expected.find(note);
        EXPECT_EQ(engine::midi_map_get(note), it == expected.end() ? engine::MIDI_NOT_MAPPED : it->second)
            << "note " << note;
    }
    for (const auto& note : learned)
        EXPECT_FALSE(note.has_value());
}

TEST(RebuildNoteMap, LearnedNotesOverrideDefaultsAndPadsShowTheirHighest) {
    midi::LearnedNotes learned = midi::rebuild_note_map(Learned{{36, 7}, {60, 7}, {48, 7}, {20, 0}, {38, 8}});
    EXPECT_EQ(engine::midi_map_get(36), 7); // the Kick's default now plays Snare
    EXPECT_EQ(engine::midi_map_get(38), 8);
    EXPECT_EQ(engine::midi_map_get(60), 7);
    EXPECT_EQ(engine::midi_map_get(20), 0);
    EXPECT_EQ(engine::midi_map_get(40), 7); // untouched default
    EXPECT_EQ(learned[7], 60);
    EXPECT_EQ(learned[8], 38);
    EXPECT_EQ(learned[0], 20);
    EXPECT_FALSE(learned[6].has_value());
}

TEST(RebuildNoteMap, SkipsEntriesNamingNoNoteOrNoPad) {
    midi::LearnedNotes learned = midi::rebuild_note_map(Learned{{-1, 2}, {128, 2}, {61, 9}, {62, 2}});
    EXPECT_EQ(engine::midi_map_get(61), engine::MIDI_NOT_MAPPED);
    EXPECT_EQ(learned[2], 62);
}

TEST(LearnNote, TheNoteLeavesItsOldPadAndThePadItsOtherNotes) {
    Learned learned{{36, 7}, {50, 3}, {51, 3}, {70, 5}};
    midi::learn_note(learned, 36, 3); // 36 moves from Snare to Hat, which drops 50 and 51
    EXPECT_EQ(learned, (Learned{{36, 3}, {70, 5}}));
    midi::learn_note(learned, 40, 7);
    EXPECT_EQ(learned, (Learned{{36, 3}, {40, 7}, {70, 5}}));
}

} // namespace
