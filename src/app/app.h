// The application core: the App state of the UI thread, start-up, single instance and event dispatch.
#pragma once

#include "app/clock.h"
#include "app/user_event.h"
#include "draw/display_list.h"
#include "model/model.h"
#include "platform/accessibility.h"
#include "platform/event_loop.h"
#include "platform/event_proxy.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "render/presenter.h"
#include "text/layout.h"
#include "ui/about.h"
#include "ui/items.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

using Proxy = platform::EventProxy<UserEvent>;

struct LogicalPoint {
    double x = 0;
    double y = 0;
};

// The pointer press in progress, from a press on an item to the next release.
struct PressedItem {
    enum class Button : std::uint8_t { Primary, Secondary };
    // The item pressed; none when no press is in progress.
    std::optional<ui::ItemTag> kind;
    // The pad of a Pad or Reset item.
    std::uint64_t pad = 0;
    // The cursor at the press, in window coordinates, and on the screen (the cursor plus the
    // window's position), both logical pixels.
    LogicalPoint position;
    LogicalPoint screen_position;
    // The BPM (Bpm), the volume (Volume), the layout width (Edge), else 0.
    double start_value = 0;
    // The pointer moved far enough to count as a drag.
    bool dragged = false;
    // A take file has been handed to the system's drag.
    bool drag_out_started = false;
    Button button = Button::Primary;
};

// What the About window's handler keeps between its events.
struct AboutView {
    // The last pointer position over the window, logical pixels.
    LogicalPoint cursor;
    // The link of the last drawn frame; empty before the first.
    ui::AboutLink link;
};

// The state of the UI thread, from app_new to the end of the process. Only the UI thread touches it;
// other threads reach it by posting a UserEvent through a copy of the proxy.
struct App {
    model::Model model;
    text::FontContext fonts;
    ui::UiFrame frame;
    std::optional<TrayIconRect> tray_rect;
    std::optional<LogicalPoint> anchor_position;
    Proxy proxy;
    PressedItem pressed;
    std::string a11y_signature;
    std::string tooltip_signature;
    std::vector<std::filesystem::path> dropped_paths;
    std::vector<std::filesystem::path> hovered_paths;
    std::unique_ptr<platform::TrayIcon> tray_icon;
    std::vector<platform::MenuItemSpec> installed_menu;
    platform::Instant last_tick;
    platform::Instant last_redraw;
    platform::Instant about_last_redraw;
    double ui_zoom = 1.0;
    std::unique_ptr<platform::Window> main_window;
    std::unique_ptr<platform::AccessibilityAdapter> a11y_adapter;
    // The About window while it is open, the start of its face's cycle, and its view.
    std::unique_ptr<platform::Window> about_window;
    double about_opened_ms = 0;
    AboutView about_view;
    double focus_lost_ms = -1e9;
    // Last pointer position over the main window, logical pixels.
    LogicalPoint cursor;
    std::uint32_t modifiers = 0;
    bool modal_busy = false;
    // A modal episode ended this loop turn; modal_busy clears once the turn's events are handled.
    bool modal_ending = false;
    // What the presenter keeps of the frames it showed, and the list each frame is drawn into.
    render::Presenter presenter;
    draw::DisplayList frame_list;
};

// UI thread: builds the App around the loaded model; the instants are taken now.
App app_new(model::Model model, Proxy proxy);

// UI thread: the one handler of every event of the loop.
void handle_app_event(App& app, const platform::LoopEvent& event, platform::EventLoop& event_loop);

} // namespace app
