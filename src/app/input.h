#pragma once
// Keys and pad hits: the keyboard commands, the per-cell keys and the one road of every pad hit.

#include "app/app.h"
#include "engine/engine.h"
#include "platform/events.h"

#include <cstdint>

namespace app {

// Modifiers that make a key press a command rather than a pad key; Shift does not count.
inline constexpr std::uint32_t COMMAND_MODIFIERS =
    platform::MODIFIER_CTRL | platform::MODIFIER_ALT | platform::MODIFIER_SUPER;
// MIDI/key learn ends this long after it began (the tick ends it).
inline constexpr double LEARN_TIMEOUT_MS = 8000;
// The velocity of a pad played from a key, the pointer or a preview.
inline constexpr std::int32_t INPUT_VELOCITY = 100;

// UI thread: a keyboard event of the main window.
void handle_key(App& app, const platform::KeyboardInput& event, platform::EventLoop& event_loop);

// The lower-case character of a character key's text (control characters made by Ctrl give their
// letter), or 0 when the key is not a character.
char32_t key_text_char(const platform::KeyboardInput& event);

// UI thread: plays pad 0..8 now and shows it (wakes the audio, queues the engine hit, stamps the
// pad's hit time and tells the square). A MIDI hit plays at its velocity, any other at 100.
void trigger_pad(App& app, std::uint64_t pad, bool from_midi, std::int32_t velocity);
// UI thread: a pad hit from a key, the pointer or accessibility.
void trigger_pad_from_input(App& app, std::uint64_t pad);

// UI thread: gives `key` (upper case) to the pad's cell; a cell that held it takes the cell's old
// key. Ends learn mode and saves.
void assign_key_to_pad(App& app, char32_t key, std::uint64_t pad);

// The pad in a cell: the first pad whose slot is the cell (the cell number itself when none is).
std::uint64_t pad_in_cell(const model::Model& model, std::uint64_t cell);
// The cell a pad key (upper case) plays: the first cell that has the key; else, for one of the
// default letters, that letter's own cell, so the default letters keep working for cells whose keys
// were not reassigned elsewhere; none for any other key.
std::optional<std::uint64_t> cell_for_key(const model::Model& model, char32_t upper_key);

// The engine of the audio side, or null while no output was ever opened.
engine::EngineCore* current_engine(const model::Model& model);

// UI thread: ends MIDI/key learn when it is on.
void end_learn_mode(model::Model& model);

} // namespace app
