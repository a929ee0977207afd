/*
 * Runs the About window from creation to close. Opening creates it hidden if there is none, draws
 * a first frame and then shows it; an open window is redrawn and focused instead. A redraw also
 * stores where the link lies, and later clicks are tested against that stored area. Frames go into
 * app.frame_list, which belongs to the App as a whole, so it is cleared both before and after use.
 */
#include "app/about.h"

#include "app/clock.h"
#include "base/product.h"
#include "platform/spawn.h"

#include <cmath>
#include <thread>

namespace app {
namespace {

// Joins the call operators of several lambdas so that std::visit picks one by type. A generic
// lambda is taken when no exact one matches.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

// Needs an open window. Sizes are scaled to device pixels and rounded, with negatives raised to 0
// before the unsigned conversion: a width of 301 at scale 1.5 is 451.5, so 452.
render::PresentWindow about_present_window(App& app) {
    render::PresentWindow window;
    int width = 0, height = 0;
    app.about_window->inner_size(width, height);
    const double scale = app.about_window->scale_factor();
    window.target = app.about_window.get();
    window.width = std::uint32_t(std::max(0.0, std::round(width * scale)));
    window.height = std::uint32_t(std::max(0.0, std::round(height * scale)));
    window.scale_factor = scale;
    window.decorated = true;
    window.thread = std::this_thread::get_id();
    return window;
}

void redraw_about_window(App& app) {
    draw::clear_display_list(app.frame_list);
    app.about_view.link = ui::draw_about(app.frame_list, app.fonts, app.about_opened_ms, now_ms());
    render::present_frame(app.presenter, about_present_window(app), app.frame_list, 1.0);
    draw::clear_display_list(app.frame_list);
}

void close_about_window(App& app) {
    app.about_window->hide();
    // Must come before the reset, since the description passed here reads the window's size and
    // scale.
    render::drop_window_backbuffer(app.presenter, about_present_window(app));
    app.about_window.reset();
    app.about_view = {};
}

void open_site() {
    // A browser that does not start is not the user's concern here: nothing is shown.
    (void)platform::spawn_program("xdg-open", {std::string("https://") + base::MAKER_SITE_ADDRESS});
}

} // namespace

void open_about_window(App& app, platform::EventLoop& event_loop) {
    if (!app.about_window) {
        platform::WindowAttributes attributes;
        attributes.title = ABOUT_TITLE;
        attributes.width = int(ui::ABOUT_WIDTH);
        attributes.height = int(std::lround(ui::about_window_height(app.fonts)));
        attributes.resizable = false;
        attributes.decorated = true;
        attributes.transparent = false;
        attributes.visible = false;
        auto window = event_loop.create_window(attributes);
        // On failure about_window stays null, so the next call tries to create it again.
        if (!window)
            return;
        app.about_window = std::move(*window);
        app.about_view = {};
    }
    app.about_opened_ms = now_ms();
    redraw_about_window(app);
    app.about_window->show();
    app.about_window->focus();
}

void handle_about_window_event(App& app, const platform::WindowEventKind& event) {
    if (!app.about_window)
        return;
    std::visit(Overloaded{
                   [&](const platform::CloseRequested&) { close_about_window(app); },
                   [&](const platform::CursorMoved& moved) {
                       const double scale = app.about_window->scale_factor();
                       app.about_view.cursor = {moved.x / scale, moved.y / scale};
                   },
                   [&](const platform::MouseInput& input) {
                       // The click is placed at the last CursorMoved position, already divided by
                       // the scale: x 300 at scale 2 is tested as 150.
                       const LogicalPoint at = app.about_view.cursor;
                       if (input.button == platform::MouseButton::Left && input.pressed &&
                           app.about_view.link.hit(at.x, at.y))
                           open_site();
                   },
                   [&](const platform::RedrawRequested&) { redraw_about_window(app); },
                   [&](const auto&) {},
               },
               event);
}

} // namespace app
