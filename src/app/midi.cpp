/*
 * Links the MIDI watcher to the UI. The watcher's listener only posts messages to the event loop;
 * handle_midi_note deals with a note according to whether a pad is learning. The Model's
 * learned_notes are derived from midi_learned, so rebuild_midi_note_map must follow a change to
 * that list.
 */
#include "app/midi.h"

#include "app/input.h"
#include "engine/engine.h"
#include "midi/midi.h"
#include "model/settings.h"
#include "platform/midi_ports.h"
#include "square/square.h"

#include <string>

namespace app {

void rebuild_midi_note_map(model::Model& model) {
    const midi::LearnedNotes notes = midi::rebuild_note_map(model.midi_learned);
    std::copy(notes.begin(), notes.end(), model.learned_notes.begin());
}

void forward_midi_event(const Proxy& proxy, const midi::MidiEvent& event) {
    if (const auto* note = std::get_if<midi::NoteOn>(&event))
        (void)proxy.post(MidiNote{note->note, note->velocity, note->pad});
    else if (const auto* sources = std::get_if<midi::SourcesChanged>(&event))
        (void)proxy.post(MidiSources{sources->count});
}

void start_midi_input(App& app) {
    // The listener holds its own copy of the proxy and needs no reference to App.
    midi::MidiListener listener = [proxy = app.proxy](const midi::MidiEvent& event) {
        forward_midi_event(proxy, event);
    };
    midi::start_midi_watch(std::move(listener), app.model.audio_control,
                           platform::make_rtmidi_ports(std::string(midi::MIDI_CLIENT_NAME)));
}

void handle_midi_note(App& app, std::uint32_t note, std::uint32_t velocity, std::int32_t pad) {
    model::Model& m = app.model;
    if (m.learn_pad) {
        // Kept aside, because learn_pad is emptied before the learner is used for the feedback and
        // the hit.
        const std::uint64_t learner = *m.learn_pad;
        midi::learn_note(m.midi_learned, std::int32_t(note), learner);
        rebuild_midi_note_map(m);
        (void)model::save_settings(m);
        m.learn_pad.reset();
        engine::midi_set_blocked(0);
        m.learned_feedback =
            model::LearnedFeedback{learner, std::int32_t(note), now_ms() + LEARNED_FEEDBACK_MS};
        trigger_pad(app, learner, true, std::int32_t(velocity));
        return;
    }
    // A note that plays no pad shows nothing. For the others only the display is updated:
    // trigger_pad would sound the note a second time.
    if (pad < 0 || pad >= std::int32_t(model::PAD_COUNT))
        return;
    const double now = now_ms();
    m.pad_hit_ms[std::size_t(pad)] = now;
    square::square_on_hit(m.square_state, pad, now, double(velocity) / 127.0);
    m.animating = true;
}

} // namespace app
