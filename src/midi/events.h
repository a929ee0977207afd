#pragma once
// What the MIDI side tells the rest of the program.

#include <cstdint>
#include <functional>
#include <variant>

namespace midi {

// A note-on that reached a port. `pad` is what engine::midi_note_on gave: 0..8, MIDI_NOT_MAPPED or
// MIDI_BLOCKED (learning: the note the learning pad binds).
struct NoteOn {
    std::uint32_t note = 0;     // 0..127
    std::uint32_t velocity = 0; // 1..127
    std::int32_t pad = -1;
};

// The connected ports went from none to some (their number) or from some to none (0).
struct SourcesChanged {
    std::uint64_t count = 0;
};

using MidiEvent = std::variant<NoteOn, SourcesChanged>;

// The watcher thread hands every event to it; the program's posts it to the UI thread.
using MidiListener = std::function<void(const MidiEvent& event)>;

} // namespace midi
