/*
 * Routes the events of the loop to the code that handles them, on the UI thread. handle_app_event
 * splits them by kind: the resume, the end of a loop turn, window events by window id, and the
 * batch of events posted through the proxy. Main window and posted events normally end in a redraw
 * request, so their handlers need not ask for one to get a change drawn. The Resumed event skips
 * finish_load_model, which runs ahead of all other kinds.
 */
#include "app/a11y.h"
#include "app/about.h"
#include "app/app.h"
#include "app/drop.h"
#include "app/input.h"
#include "app/instance.h"
#include "app/midi.h"
#include "app/placement.h"
#include "app/pointer.h"
#include "app/startup.h"
#include "app/take_files.h"
#include "app/tick.h"
#include "app/tray_menu.h"
#include "crash/log.h"
#include "engine/engine.h"
#include "model/settings.h"

#include <fmt/format.h>
#include <type_traits>

namespace app {
namespace {

// Merges lambdas into one visitor; the variant's current type selects which of them runs.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

void request_main_redraw(App& app) {
    if (app.main_window)
        app.main_window->request_redraw();
}

void handle_main_window_event(App& app, const platform::WindowEventKind& kind,
                              platform::EventLoop& event_loop) {
    // Dropped paths are only collected here and are handled together from the tick. Three files
    // dropped at once thus make one kit, not three separate drops.
    std::visit(Overloaded{
                   [&](const platform::FileDropped& drop) { app.dropped_paths.push_back(drop.path); },
                   [&](const platform::FileHovered& hover) {
                       // Paths arrive one per event, so the marks are worked out again after each:
                       // the first file may mark a pad, and a second turns that into a mark on the
                       // whole window.
                       app.hovered_paths.push_back(hover.path);
                       update_drop_hover(app);
                   },
                   [&](const platform::HoveredFilesCancelled&) { cancel_drop_hover(app); },
                   [&](const platform::ModifiersChanged& change) { app.modifiers = change.modifiers; },
                   [&](const platform::KeyboardInput& key) { handle_key(app, key, event_loop); },
                   [&](const platform::Focused& focus) { handle_focus_change(app, focus.focused); },
                   [&](const platform::RedrawRequested&) { redraw_main_window(app); },
                   [&](const platform::CursorMoved& moved) {
                       // Undoes both the window's scale and the interface zoom: x 600 at scale 2
                       // and zoom 1.5 becomes 200. Without a window the scale counts as 1.
                       double scale = app.main_window ? app.main_window->scale_factor() : 1.0;
                       app.cursor = {moved.x / (scale * app.ui_zoom), moved.y / (scale * app.ui_zoom)};
                       handle_pointer_moved(app);
                   },
                   [&](const platform::MouseWheel& wheel) { handle_wheel(app, wheel.delta_y); },
                   [&](const platform::MouseInput& input) {
                       // This return leaves just the lambda, so other buttons still lead to the
                       // redraw request below. A release is passed on without saying which button
                       // it was.
                       if (input.button != platform::MouseButton::Left &&
                           input.button != platform::MouseButton::Right)
                           return;
                       if (input.pressed)
                           handle_pointer_pressed(app, input.button == platform::MouseButton::Right);
                       else
                           handle_pointer_released(app);
                   },
                   // A close request (Alt+F4) leaves the window and the program as they are.
                   [&](const auto&) {},
               },
               kind);
    // A redraw event must not ask for another redraw, or each frame would call for the next
    // without end. A hidden window is left alone as well.
    bool is_redraw = std::holds_alternative<platform::RedrawRequested>(kind);
    if (!is_redraw && app.main_window && app.model.visible)
        request_main_redraw(app);
}

void handle_user_event(App& app, UserEvent& event, platform::EventLoop& event_loop) {
    bool quit = false;
    std::visit(
        Overloaded{
            [&](TaskEvent& task) { task.task.run(app, event_loop); },
            [&](MidiNote& note) { handle_midi_note(app, note.note, note.velocity, note.pad); },
            [&](MidiSources& sources) { crash::log(fmt::format("[midi] {} sources", sources.count)); },
            [&](TrayClick& click) { handle_tray_click(app, click.rect); },
            [&](MenuCommand& command) { handle_menu_command(app, command.id, event_loop); },
            [&](InstanceMessage& message) { quit = handle_instance_message(app, message.text, event_loop); },
            [&](AccessibilityEvent& access) { handle_accessibility_event(app, access); },
        },
        event);
    // After an instance message that quits, no further frame is requested.
    if (!quit)
        request_main_redraw(app);
}

} // namespace

App app_new(model::Model model, Proxy proxy) {
    App app;
    app.model = std::move(model);
    // Works on app.model, since the parameter was moved from just above.
    rebuild_midi_note_map(app.model);
    app.fonts = text::make_font_context();
    app.proxy = std::move(proxy);
    // One reading serves all three instants, so they start out equal.
    app.last_tick = app.last_redraw = app.about_last_redraw = platform::Clock::now();
    return app;
}

void handle_app_event(App& app, const platform::LoopEvent& event, platform::EventLoop& event_loop) {
    // The handlers read the current engine where they need it; the hold keeps a core swapped out
    // meanwhile by the audio-control thread alive until the event is handled.
    engine::EngineHold engine_hold;
    // The first resume installs the start's sounds once the window and the icon are made; no
    // other event may be handled before, since any of them could play, show or save a sound.
    if (!std::holds_alternative<platform::Resumed>(event))
        model::finish_load_model(app.model);
    // This visitor has no catch-all, so a new kind of loop event does not compile until it is
    // handled here.
    std::visit(Overloaded{
                   [&](const platform::Resumed&) { on_resumed(app, event_loop); },
                   [&](const platform::AboutToWait&) {
                       // Comes before the tick, so that the tick sees modal episodes which ended
                       // this turn as already over.
                       end_modal_episodes(app);
                       tick(app, event_loop);
                   },
                   [&](const platform::WindowEvent& window_event) {
                       // Each window's events go to its own handler; those of a window that is
                       // gone (a closed About window) are dropped.
                       if (app.about_window && window_event.window == app.about_window->id())
                           handle_about_window_event(app, window_event.kind);
                       else if (app.main_window && window_event.window == app.main_window->id())
                           handle_main_window_event(app, window_event.kind, event_loop);
                   },
                   [&](const platform::UserEventsPosted&) {
                       // Events run in the order of the batch. Once one of them makes the loop
                       // exit, the rest of the batch is dropped unhandled.
                       for (UserEvent& posted : app.proxy.take_posted()) {
                           handle_user_event(app, posted, event_loop);
                           if (event_loop.exiting())
                               break;
                       }
                   },
               },
               event);
}

} // namespace app
