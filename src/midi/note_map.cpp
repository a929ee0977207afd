/*
 * Writes the engine's note map in layers, each overriding the one before, and edits the learned
 * bindings that form the last layer.
 */
#include "midi/note_map.h"

#include "engine/engine.h"

namespace midi {
namespace {

constexpr std::int32_t MIDI_NOTES = 128;

bool valid_entry(std::int32_t note, std::uint64_t pad) {
    return note >= 0 && note < MIDI_NOTES && pad < PAD_COUNT;
}

} // namespace

LearnedNotes rebuild_note_map(const std::map<std::int32_t, std::uint64_t>& learned) {
    for (std::int32_t note = 0; note < MIDI_NOTES; ++note)
        engine::midi_map_set(std::uint32_t(note), engine::NO_PAD);
    for (const DefaultNote& entry : DEFAULT_NOTE_MAP)
        engine::midi_map_set(entry.note, entry.pad);
    LearnedNotes notes;
    for (const auto& [note, pad] : learned) {
        // Checked before the casts and the array index below, which need a note and pad in range.
        if (!valid_entry(note, pad))
            continue;
        engine::midi_map_set(std::uint32_t(note), std::uint32_t(pad));
        notes[pad] = note;
    }
    return notes;
}

void learn_note(std::map<std::int32_t, std::uint64_t>& learned, std::int32_t note, std::uint64_t pad) {
    // With {36: 6, 40: 7}, learning note 36 for pad 7 erases 40 here, then rebinds 36, leaving
    // {36: 7}.
    std::erase_if(learned, [pad](const auto& entry) { return entry.second == pad; });
    learned[note] = pad;
}

} // namespace midi
