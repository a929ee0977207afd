/*
 * Turns key presses into pad hits, newly assigned pad keys and commands. handle_key is the entry:
 * while model.learn_pad is set, a press goes to handle_learn_key; otherwise a plain character is
 * looked up in two steps. cell_for_key finds the cell that owns the key, then pad_in_cell finds
 * the pad lying there, because keys belong to cells and pads can change cells. Learn mode and the
 * block on MIDI are ended together by end_learn_mode.
 */
#include "app/input.h"
#include "app/input_text.h"
#include "app/placement.h"
#include "app/take.h"
#include "engine/engine.h"
#include "model/settings.h"

#include <algorithm>

namespace app {
namespace {

using platform::KeyboardInput;
using platform::NamedKey;

bool is_character(const KeyboardInput& event) {
    return event.named == NamedKey::None;
}

// Any character can be a pad's key but the controls, the space, DEL and the private-use characters
// of function keys.
bool assignable(char32_t c) {
    return c >= 0x21 && c != 0x7F && !(c >= 0xF700 && c <= 0xF8FF);
}

void drop_take_or_hide(App& app) {
    if (app.model.record_state == RecordState::TakeReady)
        drop_take(app);
    else
        hide_main_window(app);
}

// Ctrl+Q quits, Ctrl+Z undoes, Ctrl+W drops a ready take or hides the window; other letters do
// nothing.
void run_ctrl_command(App& app, char32_t letter, platform::EventLoop& event_loop) {
    switch (letter) {
    case U'q':
        event_loop.exit();
        break;
    case U'z':
        undo(app);
        break;
    case U'w':
        drop_take_or_hide(app);
        break;
    default:
        break;
    }
}

void handle_learn_key(App& app, const KeyboardInput& event, platform::EventLoop& event_loop) {
    if (event.repeat)
        return;
    const std::uint32_t commands = app.modifiers & COMMAND_MODIFIERS;
    if (event.named == NamedKey::Escape) {
        end_learn_mode(app.model);
        return;
    }
    if ((commands & platform::MODIFIER_CTRL) && !(commands & platform::MODIFIER_SUPER)) {
        run_ctrl_command(app, key_text_char(event), event_loop);
        return;
    }
    if (is_character(event) && commands == 0 && char_count(event.text) == 1) {
        char32_t c = upper_char(first_char(event.text));
        if (!assignable(c))
            return;
        // Copied first, because assign_key_to_pad ends learn mode and so empties learn_pad before
        // the pad is played.
        std::uint64_t pad = *app.model.learn_pad;
        assign_key_to_pad(app, c, pad);
        trigger_pad(app, pad, false, INPUT_VELOCITY);
    }
}

} // namespace

void end_learn_mode(model::Model& model) {
    // With no pad learning, the MIDI block is left as it is.
    if (!model.learn_pad)
        return;
    model.learn_pad.reset();
    engine::midi_set_blocked(0);
}

char32_t key_text_char(const KeyboardInput& event) {
    if (!is_character(event) || event.text.empty())
        return 0;
    char32_t ch = first_char(event.text);
    // Ctrl with a letter can arrive as a control code: 0x11 + 0x60 = 0x71, so Ctrl+Q gives 'q'.
    if (ch >= 1 && ch <= 26)
        return ch + 0x60;
    if (ch < 0xC0)
        return ch >= 'A' && ch <= 'Z' ? ch + 0x20 : ch;
    // The capitals from 0xC0 to 0xDE lie 0x20 below their small letters; the multiplication sign
    // 0xD7 among them has no case, and 0xDF and above stay as they are.
    if (ch < 0x100)
        return ch < 0xDF && ch != 0xD7 ? ch + 0x20 : ch;
    return lower_char(ch);
}

// slot_of leads from pad to cell, so the way back is a search: with slot_of[2] == 5, cell 5 gives
// pad 2. A cell that no pad holds gives its own number.
std::uint64_t pad_in_cell(const model::Model& model, std::uint64_t cell) {
    auto it = std::find(model.slot_of.begin(), model.slot_of.end(), cell);
    return it == model.slot_of.end() ? cell : std::uint64_t(it - model.slot_of.begin());
}

// Assigned keys are searched first, so a default letter falls back to its default cell only while
// no cell holds it in model.keys.
std::optional<std::uint64_t> cell_for_key(const model::Model& model, char32_t upper_key) {
    auto held = std::find(model.keys.begin(), model.keys.end(), upper_key);
    if (held != model.keys.end())
        return std::uint64_t(held - model.keys.begin());
    auto letter = std::find(model::DEFAULT_KEYS.begin(), model::DEFAULT_KEYS.end(), upper_key);
    if (letter != model::DEFAULT_KEYS.end())
        return std::uint64_t(letter - model::DEFAULT_KEYS.begin());
    return std::nullopt;
}

// Another cell holding the new key receives this cell's old one, so cells with A and B swap them.
// The loop must run before keys[cell] is overwritten, as it reads the old key there.
void assign_key_to_pad(App& app, char32_t key, std::uint64_t pad) {
    model::Model& m = app.model;
    std::uint64_t cell = m.slot_of[pad];
    for (std::size_t other = 0; other < m.keys.size(); ++other)
        if (other != cell && m.keys[other] == key)
            m.keys[other] = m.keys[cell];
    m.keys[cell] = key;
    end_learn_mode(m);
    (void)model::save_settings(m);
}

void handle_key(App& app, const KeyboardInput& event, platform::EventLoop& event_loop) {
    if (!event.pressed)
        return;
    if (app.model.learn_pad) {
        handle_learn_key(app, event, event_loop);
        return;
    }
    const std::uint32_t commands = app.modifiers & COMMAND_MODIFIERS;
    if (is_character(event) && commands == 0) {
        char32_t ch = event.text.empty() ? U' ' : first_char(event.text);
        char32_t c = upper_char(ch);
        std::optional<std::uint64_t> cell = cell_for_key(app.model, c);
        // Auto-repeat is dropped, so a held key hits its pad once.
        if (cell && !event.repeat)
            trigger_pad_from_input(app, pad_in_cell(app.model, *cell));
        return;
    }
    if (is_character(event) && commands == platform::MODIFIER_CTRL) {
        run_ctrl_command(app, key_text_char(event), event_loop);
        return;
    }
    if (event.named == NamedKey::Space && commands == 0) {
        if (!event.repeat && app.model.record_state == RecordState::TakeReady)
            toggle_take_playback(app);
        return;
    }
    if (event.named == NamedKey::Escape)
        drop_take_or_hide(app);
}

} // namespace app
