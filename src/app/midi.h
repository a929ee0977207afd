#pragma once
// The UI thread's side of MIDI input: the note map from the Model, the notes the ports played, MIDI
// learn, and the listener that carries the watcher's events to the event loop.

#include "app/app.h"
#include "midi/events.h"

#include <cstdint>

namespace app {

// A learned note stays on its pad's label this long.
inline constexpr double LEARNED_FEEDBACK_MS = 2000;

// UI thread: refills the process-wide note map from the defaults and `midi_learned`, and recomputes
// `learned_notes`.
void rebuild_midi_note_map(model::Model& model);

// Any thread (the watcher): posts a NoteOn as MidiNote and SourcesChanged as MidiSources; an event
// that finds the loop gone is dropped.
void forward_midi_event(const Proxy& proxy, const midi::MidiEvent& event);

// Start-up, once the event loop exists: starts the "midi-watch" thread over the computer's ports.
void start_midi_input(App& app);

// UI thread: a note a port played. While a pad learns, the note becomes that pad's (and leaves any
// other pad), is saved, ends learning and plays the pad at the note's velocity. Otherwise a note
// that played a pad (its sound is already queued) shows on the pad and the square.
void handle_midi_note(App& app, std::uint32_t note, std::uint32_t velocity, std::int32_t pad);

} // namespace app
