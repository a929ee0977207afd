// The application core: the App state of the UI thread, start-up, single instance and event dispatch.
#pragma once

#include "app/clock.h"
#include "app/user_event.h"
#include "draw/display_list.h"
#include "model/model.h"
#include "platform/event_loop.h"
#include "platform/event_proxy.h"
#include "platform/tray.h"
#include "platform/window.h"
#include "render/presenter.h"
#include "text/layout.h"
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

// The state of the UI thread, from app_new to the end of the process. Only the UI thread touches it;
// other threads reach it by posting a UserEvent through a copy of the proxy.
struct App {
    model::Model model;
    text::FontContext fonts;
    ui::UiFrame frame;
    std::optional<TrayIconRect> tray_rect;
    std::optional<LogicalPoint> anchor_position;
    Proxy proxy;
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
    double focus_lost_ms = -1e9;
    // Last pointer position over the main window, logical pixels.
    LogicalPoint cursor;
    std::uint32_t modifiers = 0;
    bool modal_busy = false;
    // What the presenter keeps of the frames it showed, and the list each frame is drawn into.
    render::Presenter presenter;
    draw::DisplayList frame_list;
};

// UI thread: builds the App around the loaded model; the instants are taken now.
App app_new(model::Model model, Proxy proxy);

// UI thread: the one handler of every event of the loop.
void handle_app_event(App& app, const platform::LoopEvent& event, platform::EventLoop& event_loop);

} // namespace app
