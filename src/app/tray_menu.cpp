/*
 * Builds the notification-area icon and its menu and carries out the chosen commands. The icon's
 * callbacks only post events; a chosen id comes back to handle_menu_command, which must know the
 * same id strings that wanted_menu writes. Commands change the model and leave the menu alone:
 * sync_tray_menu, called from tick, derives the wanted menu again and installs it when it differs
 * from app.installed_menu. The icon's pixels are computed from geometry for whatever size is
 * requested.
 */
#include "app/tray_menu.h"

#include "app/about.h"
#include "app/midi.h"
#include "app/placement.h"
#include "app/take.h"
#include "audio/control.h"
#include "engine/engine.h"
#include "kit/pad_kind.h"
#include "model/settings.h"
#include "platform/desktop.h"
#include "square/square.h"
#include "update/check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <system_error>
#include <utility>

namespace app {
namespace {

// A checked value of nullopt marks an entry without an on/off state, such as quit; the leading
// false tells it from a separator.
platform::MenuItemSpec item(std::string id, std::string label, bool enabled, std::optional<bool> checked) {
    return {false, std::move(id), std::move(label), enabled, checked};
}
platform::MenuItemSpec separator() {
    return {true, {}, {}, true, std::nullopt};
}

void reset_kit(App& app) {
    model::Model& m = app.model;
    // The map is emptied before the loop, which then works on its own copy of the old entries.
    auto user_sounds = std::exchange(m.user_sounds, {});
    for (const auto& [pad, sound] : user_sounds) {
        // A file that is already gone or cannot be removed does not stop the reset.
        std::error_code ignored;
        std::filesystem::remove(m.sounds_folder / sound.file, ignored);
        // The pad number is a map key, so it is checked before it indexes the per-pad arrays; the
        // file of an out-of-range entry is removed all the same.
        if (pad < kit::PAD_COUNT) {
            m.pad_names[pad] = std::string(kit::pad_info(pad).display_name);
            if (m.audio_control.shared)
                audio::set_pad_sound(m.audio_control, pad, m.kit_sounds[pad]);
        }
    }
    // The reset cannot be undone.
    m.sound_snapshot.reset();
    // Puts each pad back in its own slot; slot_of and pad_cells describe the same arrangement and
    // have to change together.
    for (std::size_t pad = 0; pad < kit::PAD_COUNT; ++pad) {
        m.slot_of[pad] = pad;
        m.square_state.pad_cells[pad] = int(pad);
    }
    m.keys = model::DEFAULT_KEYS;
    m.midi_learned.clear();
    // The note map is rebuilt from the model, so the learned notes must be cleared first.
    rebuild_midi_note_map(m);
    if (m.learn_pad) {
        m.learn_pad.reset();
        engine::midi_set_blocked(0);
    }
    (void)model::save_settings(m);
}

} // namespace

// Tests the same state that reset_kit restores, so the menu's reset entry is disabled once a reset
// has run.
bool kit_differs_from_defaults(const model::Model& m) {
    if (!m.user_sounds.empty() || !m.midi_learned.empty() || m.keys != model::DEFAULT_KEYS)
        return true;
    for (std::size_t pad = 0; pad < kit::PAD_COUNT; ++pad)
        if (m.slot_of[pad] != pad)
            return true;
    return false;
}

std::vector<platform::MenuItemSpec> wanted_menu(const model::Model& m) {
    std::vector<platform::MenuItemSpec> menu;
    menu.push_back(item("tall", "Tall layout", true, !m.wide));
    menu.push_back(item("wide", "Wide layout", true, m.wide));
    menu.push_back(separator());
    // The 16 and 40 are literals, separate from the STEPS_PER_BAR and QUANTIZE_STRENGTH used by
    // quantize_take; a change there does not reach this label.
    menu.push_back(item("quantize", fmt::format("Quantize takes: 1/{}, {}%", 16, 40), true, m.quantize));
    menu.push_back(separator());
    // THEME_NAMES must keep the order of SquareTheme, because the index is compared with the enum
    // here and cast back to it in handle_menu_command.
    std::size_t theme = std::size_t(m.square_state.theme);
    for (std::size_t i = 0; i < model::THEME_NAMES.size(); ++i)
        menu.push_back(
            item(std::string("theme:") + model::THEME_NAMES[i], model::THEME_NAMES[i], true, i == theme));
    menu.push_back(separator());
    menu.push_back(item("reset-kit", "Reset kit", kit_differs_from_defaults(m), std::nullopt));
    menu.push_back(separator());
    menu.push_back(item("updates", "Check for Updates…", true, std::nullopt));
    menu.push_back(item("about", "About Quillon", true, std::nullopt));
    menu.push_back(separator());
    menu.push_back(item("quit", "Quit Quillon", true, std::nullopt));
    return menu;
}

namespace {

// The pads' grid on a square of `size` pixels: three rounded squares across and down, each
// `width` wide from its start, corners of `radius`, one-pixel anti-aliased edges. The alpha at a
// pixel's centre falls from 1 to 0 over the pixel around the rounded outline.
platform::IconPicture pads_picture(int size, std::uint8_t grey, const std::array<double, 3>& starts,
                                   double width, double radius) {
    platform::IconPicture picture{size, std::vector<std::uint8_t>(std::size_t(size) * std::size_t(size) * 4)};
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            const double px = j + 0.5;
            const double py = i + 0.5;
            double coverage = 0;
            for (double column : starts) {
                for (double row : starts) {
                    // Distance is measured to the square shrunk by the radius, which gives round
                    // corners and straight sides. The width must be at least twice the radius, or
                    // the clamp's bounds would cross.
                    const double dx = px - std::clamp(px, column + radius, column + width - radius);
                    const double dy = py - std::clamp(py, row + radius, row + width - radius);
                    const double d = std::sqrt(dx * dx + dy * dy);
                    // For the 36-pixel picture, a first column from 1.6 with radius 2.2 clamps px
                    // 1.5 to 3.8. Halfway down a square d is 2.3, so coverage is 0.5 - 0.1 = 0.4
                    // and alpha 102. Taking the maximum keeps neighbouring squares from adding up.
                    coverage = std::max(coverage, std::clamp(0.5 - (d - radius), 0.0, 1.0));
                }
            }
            std::uint8_t* pixel = &picture.rgba[(std::size_t(i) * std::size_t(size) + std::size_t(j)) * 4];
            // The grey is written at full strength even where alpha is 0; coverage affects the
            // alpha byte alone.
            pixel[0] = pixel[1] = pixel[2] = grey;
            pixel[3] = std::uint8_t(std::clamp(std::round(coverage * 255), 0.0, 255.0));
        }
    }
    return picture;
}

} // namespace

platform::IconPicture tray_icon_picture(bool light_desktop, int size) {
    const std::uint8_t grey = light_desktop ? 26 : 242;
    // The drawn picture: squares 8.8 pixels wide with corners of 2.2, centred at 6, 18 and 30.
    if (size == TRAY_ICON_SIZE)
        return pads_picture(size, grey, {1.6, 13.6, 25.6}, 8.8, 2.2);
    // Any other size keeps the proportions on whole pixels, so that no edge falls inside a pixel,
    // with the grid centred in the square.
    const int pitch = std::max(1, size / 3);
    // The 3.2 of 12 is the gap's share of the pitch in the 36-pixel picture. Size 24 gives pitch
    // 8, gap 2, width 6 and left 1, so the squares start at 1, 9 and 17 and end at 23.
    const int gap = std::max(1, int(std::lround(pitch * 3.2 / 12)));
    const int width = std::max(1, pitch - gap);
    // Below size 5 the minimum gap and width make the grid wider than the picture; left stays 0
    // and the excess is cut off.
    const int left = std::max(0, (size - 3 * width - 2 * gap) / 2);
    const std::array<double, 3> starts = {double(left), double(left + width + gap),
                                          double(left + 2 * (width + gap))};
    return pads_picture(size, grey, starts, width, width / 4.0);
}

void make_tray_icon(App& app) {
    platform::TrayCallbacks callbacks;
    // The callbacks hold their own copy of the proxy and never touch App, so the work is done when
    // the loop handles the event.
    callbacks.clicked = [proxy = app.proxy](platform::ScreenRect rect) {
        proxy.post(TrayClick{TrayIconRect{rect.x, rect.y, rect.width, rect.height}});
    };
    callbacks.menu_chosen = [proxy = app.proxy](const std::string& id) { proxy.post(MenuCommand{id}); };
    // A desktop without a notification area would leave the program invisible: show the window
    // once, as a second start would.
    callbacks.not_embedded = [proxy = app.proxy] { proxy.post(InstanceMessage{"open"}); };
    const bool light = platform::desktop_uses_light_theme();
    auto icon = platform::TrayIcon::create([light](int size) { return tray_icon_picture(light, size); },
                                           "Quillon", std::move(callbacks));
    // If creation fails, app.tray_icon is left as it was, and sync_tray_menu does nothing while it
    // is empty.
    if (icon)
        app.tray_icon = std::move(*icon);
}

void sync_tray_menu(App& app) {
    if (!app.tray_icon)
        return;
    std::vector<platform::MenuItemSpec> wanted = wanted_menu(app.model);
    // Comparing first avoids replacing the installed menu on each turn of the loop.
    if (wanted == app.installed_menu)
        return;
    app.tray_icon->set_menu(wanted);
    app.installed_menu = std::move(wanted);
}

void handle_menu_command(App& app, const std::string& id, platform::EventLoop& event_loop) {
    if (id == "tall" || id == "wide") {
        set_wide_layout(app, id == "wide");
    } else if (id == "quantize") {
        model::Model& m = app.model;
        m.quantize = !m.quantize;
        (void)model::save_settings(m);
        // quantize_take works from raw_take, which it leaves unchanged, so switching the option
        // off brings back the recorded timing.
        if (m.record_state == model::RecordState::TakeReady && !m.raw_take.empty()) {
            if (!m.playing) {
                quantize_take(app);
            } else {
                // Re-quantise a playing take and start it again from its first loop.
                toggle_take_playback(app);
                quantize_take(app);
                // State is tested again after the stop and the new quantising, and playback
                // restarts only if there is still something to play.
                if (m.record_state == model::RecordState::TakeReady && !m.take_events.empty())
                    toggle_take_playback(app);
            }
        }
    } else if (id.starts_with("theme:")) {
        // Skips the six characters of "theme:"; a name not in THEME_NAMES changes nothing.
        std::string_view name = std::string_view(id).substr(6);
        for (std::size_t i = 0; i < model::THEME_NAMES.size(); ++i) {
            if (name == model::THEME_NAMES[i]) {
                square::set_square_theme(app.model.square_state, square::SquareTheme(i));
                app.model.theme_change_ms = now_ms();
                (void)model::save_settings(app.model);
            }
        }
    } else if (id == "reset-kit") {
        reset_kit(app);
    } else if (id == "updates") {
        update::check_for_updates(true);
    } else if (id == "about") {
        open_about_window(app, event_loop);
    } else if (id == "quit") {
        event_loop.exit();
    }
    // Reached after any command, so the window shows the new state without each branch asking for
    // a redraw.
    if (app.main_window)
        app.main_window->request_redraw();
}

} // namespace app
