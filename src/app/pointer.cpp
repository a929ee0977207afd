/*
 * Turns pointer input into actions on the items of the last drawn frame. A press either acts at
 * once and returns, or stores a PressedItem in app.pressed that starts a gesture. Moves compare
 * the pointer with that stored start, and the release decides between a click and a drag by its
 * dragged flag. Changes to tempo, volume, keys and pad places go into the Model and are saved from
 * here.
 */
#include "app/pointer.h"

#include "app/input.h"
#include "app/midi.h"
#include "app/placement.h"
#include "app/take.h"
#include "app/take_files.h"
#include "app/user_sounds.h"
#include "app/video.h"
#include "audio/control.h"
#include "engine/engine.h"
#include "model/settings.h"
#include "square/square.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace app {
namespace {

using ui::ItemTag;

// The cursor on the screen: the window's position is in the window system's logical pixels, which
// are the drawing's logical pixels times the UI zoom.
LogicalPoint screen_position(const App& app) {
    // With the window at x = 400, a zoom of 0.8 and the cursor at 50, the result is 400 / 0.8 + 50
    // = 550. Including the window's position keeps a drag steady when the window itself moves.
    LogicalPoint screen = app.cursor;
    if (app.main_window) {
        int x = 0, y = 0;
        app.main_window->outer_position(x, y);
        screen.x += x / app.ui_zoom;
        screen.y += y / app.ui_zoom;
    }
    return screen;
}

void save(model::Model& m) {
    (void)model::save_settings(m);
}

// Rounds half away from zero into the int range; not-a-number gives 0.
std::int64_t round_saturated(double value) {
    if (std::isnan(value))
        return 0;
    // The bound of 9e18 lies below the 64-bit limit of about 9.22e18, which leaves room for
    // set_bpm's caller to add the starting tempo.
    return std::int64_t(std::clamp(std::round(value), -9e18, 9e18));
}

void set_bpm(App& app, std::int64_t bpm) {
    model::Model& m = app.model;
    auto clamped = std::int32_t(std::clamp<std::int64_t>(bpm, MIN_BPM, MAX_BPM));
    // Moves that do not change the clamped tempo stop here and cause no save.
    if (clamped == m.bpm)
        return;
    m.bpm = clamped;
    set_audio_bpm(m.audio_control, m.bpm);
    save(m);
}

void set_volume(App& app, double volume) {
    model::Model& m = app.model;
    m.volume = std::clamp(volume, 0.0, 1.0);
    // Setting a volume also lifts the mute.
    m.muted = false;
    apply_volume(m);
    m.volume_change_ms = now_ms();
    save(m);
}

void start_learn(App& app, std::uint64_t pad) {
    model::Model& m = app.model;
    m.learn_pad = pad;
    m.learn_deadline_ms = now_ms() + LEARN_TIMEOUT_MS;
    // end_learn_mode lifts this block; a new call while learning just changes the pad and restarts
    // the deadline.
    engine::midi_set_blocked(1);
}

// The reset button of a pad: its cell's own key, no learned notes and its built-in sound.
void reset_pad(App& app, std::uint64_t pad) {
    model::Model& m = app.model;
    char32_t own_key = model::DEFAULT_KEYS[m.slot_of[pad]];
    // assign_key_to_pad also hands this cell's present key to any cell that holds the default one,
    // so no key is left on two cells by the reset.
    if (m.keys[m.slot_of[pad]] != own_key)
        assign_key_to_pad(app, own_key, pad);
    if (m.learned_notes[pad]) {
        // All notes learned for the pad go, and the map is rebuilt only after that, as it is made
        // from this list.
        std::erase_if(m.midi_learned, [pad](const auto& entry) { return entry.second == pad; });
        rebuild_midi_note_map(m);
    }
    put_back_kit_sound(app, pad);
    save(m);
}

// Moves a dragged pad to the cell it was let go over; the pad there takes its old cell.
void drop_pad(App& app, const ui::PadDrag& drag) {
    model::Model& m = app.model;
    std::uint64_t from = m.slot_of[drag.pad];
    std::uint64_t to = pad_drop_cell(from, drag.dx, drag.dy, m.wide);
    if (to == from)
        return;
    // Looked up before slot_of changes, or the search could find the dragged pad itself. Keys stay
    // with their cells, so both pads answer to new keys afterwards.
    std::uint64_t displaced = pad_in_cell(m, to);
    m.slot_of[displaced] = from;
    m.slot_of[drag.pad] = to;
    // The square keeps its own copy of the pads' cells, which must follow each swap.
    for (std::size_t pad = 0; pad < model::PAD_COUNT; ++pad)
        m.square_state.pad_cells[pad] = int(m.slot_of[pad]);
    save(m);
}

// A click on the tempo. The metronome is silent while a count-in or a ready take owns the
// transport; it takes it over once they end.
void toggle_metronome(App& app) {
    model::Model& m = app.model;
    m.metronome = !m.metronome;
    if (m.audio_control.shared)
        m.audio_control.shared->metronome_on.store(m.metronome);
    engine::EngineCore* core = current_engine(m);
    if (core)
        engine::engine_set_metronome_enabled(core, m.metronome ? 1 : 0);
    // In these two states only the setting changes; the transport is neither started nor stopped.
    if (m.record_state != RecordState::CountIn && m.record_state != RecordState::TakeReady) {
        if (m.metronome) {
            if (m.audio_control.shared)
                audio::wake_audio(m.audio_control);
            // Waking may have made the first engine.
            if (engine::EngineCore* started = current_engine(m)) {
                engine::engine_set_metronome_enabled(started, 1);
                engine::engine_start_transport(started, TRANSPORT_DELAY_SECONDS, 0);
            }
        } else if (core) {
            engine::engine_stop_transport(core);
        }
    }
    m.last_beat_seen = 0;
    m.animating = true;
}

} // namespace

LogicalPoint cursor_position_logical(const App& app) {
    return app.cursor;
}

std::uint64_t pad_drop_cell(std::uint64_t cell, double dx, double dy, bool wide) {
    const double size = wide ? WIDE_PAD_PX : TALL_PAD_PX;
    const double pitch = size + PAD_GAP_PX;
    auto place = [&](double offset, std::uint64_t index) {
        // Finds the column or row under the dragged pad's centre. With a pad of 80 and a gap of
        // 10, say, cell 4 moved by dx = 60 gives (60 + 40 + 90) / 90 = 2.1, so column 2, and with
        // dy = 0 row 1: cell 5. Drops outside the grid go to its nearest edge.
        double target = std::floor((offset + size / 2 + double(index) * pitch) / pitch);
        return std::uint64_t(std::clamp(std::isnan(target) ? 0.0 : target, 0.0, 2.0));
    };
    return place(dx, cell % 3) + 3 * place(dy, cell / 3);
}

void handle_pointer_pressed(App& app, bool secondary) {
    model::Model& m = app.model;
    // A primary press ends learning wherever it lands, even on no item. A secondary press leaves
    // it on, so it can move learning straight to another pad.
    if (!secondary)
        end_learn_mode(m);
    const ui::UiItem* item = ui::hit_test(app.frame.items, app.cursor.x, app.cursor.y);
    if (!item)
        return;
    const ItemTag tag = item->kind.tag;
    const std::uint64_t pad = item->kind.pad;
    double start_value = 0;
    switch (tag) {
    case ItemTag::Square:
        // The eight themes go round: after 7 comes 0.
        square::set_square_theme(m.square_state, square::SquareTheme((int(m.square_state.theme) + 1) % 8));
        m.theme_change_ms = now_ms();
        save(m);
        return;
    case ItemTag::Pad:
        if (secondary || (app.modifiers & platform::MODIFIER_CTRL)) {
            start_learn(app, pad);
            return;
        }
        // The pad sounds at the press; whether the gesture becomes a drag is settled later.
        trigger_pad_from_input(app, pad);
        break;
    case ItemTag::Reset:
        reset_pad(app, pad);
        return;
    case ItemTag::Record:
        press_record(app);
        return;
    case ItemTag::Play:
        toggle_take_playback(app);
        return;
    case ItemTag::DropTake:
        drop_take(app);
        return;
    case ItemTag::Bpm:
        start_value = m.bpm;
        break;
    case ItemTag::Audio:
    case ItemTag::Midi:
        break;
    case ItemTag::Video:
        // The video starts rendering at the press, before the gesture turns out a click or a drag.
        if (!secondary)
            prepare_video_file(app);
        break;
    case ItemTag::Volume:
        start_value = m.volume;
        m.volume_drag = true;
        m.volume_change_ms = now_ms();
        break;
    case ItemTag::Pin:
        toggle_pin(app);
        return;
    case ItemTag::Edge:
        app.frame.edge_drag = true;
        start_value = m.wide ? WIDE_WIDTH : TALL_WIDTH;
        break;
    }
    // Only the items that broke out of the switch get here. start_value holds the tempo, volume or
    // width at the press, and the two positions serve drags measured inside the window and on the
    // screen.
    app.pressed =
        PressedItem{tag,         pad,
                    app.cursor,  screen_position(app),
                    start_value, false,
                    false,       secondary ? PressedItem::Button::Secondary : PressedItem::Button::Primary};
    m.animating = true;
}

void handle_pointer_moved(App& app) {
    model::Model& m = app.model;
    const ui::UiItem* over = ui::hit_test(app.frame.items, app.cursor.x, app.cursor.y);
    // Hovering is updated on each move, with or without a press.
    app.frame.edge_hover = over && over->kind.tag == ItemTag::Edge;

    PressedItem& press = app.pressed;
    if (!press.kind)
        return;
    const LogicalPoint screen = screen_position(app);
    const double dy = press.screen_position.y - screen.y; // positive when the pointer moved up
    const double distance = std::hypot(app.cursor.x - press.position.x, app.cursor.y - press.position.y);
    switch (*press.kind) {
    case ItemTag::Pad:
        // dragged is never reset during a gesture, so coming back to the starting point does not
        // turn a drag into a click.
        if (distance >= PAD_DRAG_START_PX)
            press.dragged = true;
        if (press.dragged)
            app.frame.pad_drag =
                ui::PadDrag{press.pad, app.cursor.x - press.position.x, app.cursor.y - press.position.y};
        break;
    case ItemTag::Bpm:
        if (std::abs(dy) >= DRAG_START_PX)
            press.dragged = true;
        // Counted from the tempo at the press, not the last one, so rounding does not add up: from
        // 120, a move up by three steps gives 123, and moving back gives 120.
        if (press.dragged)
            set_bpm(app, std::int64_t(press.start_value) + round_saturated(dy / BPM_DRAG_PX_PER_STEP));
        break;
    case ItemTag::Audio:
    case ItemTag::Midi:
    case ItemTag::Video:
        if (distance >= DRAG_START_PX)
            press.dragged = true;
        try_drag_out(app);
        break;
    case ItemTag::Volume:
        if (std::abs(dy) >= DRAG_START_PX)
            press.dragged = true;
        // From 0.5, moving up by a quarter of VOLUME_DRAG_PX gives 0.75.
        if (press.dragged)
            set_volume(app, press.start_value + dy / VOLUME_DRAG_PX);
        break;
    case ItemTag::Edge: {
        // The width the pointer asks for: pressed at 328 and moved 100 to the right, it is 428.
        // start_value stays the width at the press even after the layout switches, so one drag can
        // switch back again.
        const double width = screen.x - press.screen_position.x + press.start_value;
        if (m.wide && width < EDGE_TO_TALL_BELOW)
            set_wide_layout(app, false);
        else if (!m.wide && width > EDGE_TO_WIDE_ABOVE)
            set_wide_layout(app, true);
        break;
    }
    default:
        break;
    }
}

void handle_pointer_released(App& app) {
    model::Model& m = app.model;
    // The gesture is cleared before its action runs, so whatever that action calls finds no press
    // in progress.
    PressedItem press = std::exchange(app.pressed, PressedItem{});
    if (!press.kind)
        return;
    switch (*press.kind) {
    case ItemTag::Pad:
        // pad_drag is set only once the pad was really dragged; taking it out also ends its
        // display.
        if (auto drag = std::exchange(app.frame.pad_drag, std::nullopt))
            drop_pad(app, *drag);
        break;
    case ItemTag::Bpm:
        if (!press.dragged)
            toggle_metronome(app);
        break;
    case ItemTag::Volume:
        // A click toggles the mute and keeps the volume itself.
        if (!press.dragged) {
            m.muted = !m.muted;
            apply_volume(m);
        }
        m.volume_drag = false;
        m.volume_change_ms = now_ms();
        break;
    case ItemTag::Edge:
        app.frame.edge_drag = false;
        break;
    case ItemTag::Audio:
    case ItemTag::Midi:
    case ItemTag::Video:
        // Only a primary click saves; after a drag, or with the secondary button, the release does
        // nothing.
        if (!press.dragged && press.button == PressedItem::Button::Primary)
            save_take_as(app, *take_kind_of(*press.kind));
        break;
    default:
        break;
    }
}

void handle_wheel(App& app, double amount) {
    model::Model& m = app.model;
    // Zero and not-a-number have no direction to step in.
    if (amount == 0 || std::isnan(amount))
        return;
    const ui::UiItem* item = ui::hit_test(app.frame.items, app.cursor.x, app.cursor.y);
    if (!item)
        return;
    // Only the sign counts: an amount of 3 moves the tempo by 1, the same as 0.5. The setters keep
    // the result in range.
    const int step = amount > 0 ? 1 : -1;
    if (item->kind.tag == ItemTag::Bpm) {
        set_bpm(app, std::int64_t(m.bpm) + step);
    } else if (item->kind.tag == ItemTag::Volume) {
        set_volume(app, m.volume + step * WHEEL_VOLUME_STEP);
        m.animating = true;
    }
}

} // namespace app
