#include "app/startup.h"

#include "app/a11y.h"
#include "app/crash_prompt.h"
#include "app/instance.h"
#include "app/midi.h"
#include "app/placement.h"
#include "app/tray_menu.h"
#include "audio/control.h"
#include "base/panic.h"
#include "base/trace.h"
#include "crash/capture.h"
#include "crash/log.h"
#include "crash/markers.h"
#include "kit/pad_kind.h"
#include "model/settings.h"
#include "platform/instance_socket.h"
#include "platform/paths.h"
#include "platform/thread.h"
#include "update/check.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>
#include <vector>

namespace app {
namespace {

// The arguments of this start, kept for the first resume (which posts our own link argument).
std::vector<std::string> g_arguments;

template <class T> T expect_or_panic(std::expected<T, std::string> result, const char* message) {
    if (!result)
        base::panic(message);
    return std::move(*result);
}

} // namespace

void on_resumed(App& app, platform::EventLoop& event_loop) {
    if (app.main_window)
        return;
    platform::WindowAttributes attributes;
    attributes.title = "Quillon";
    attributes.width = app.model.wide ? WIDE_WIDTH : TALL_WIDTH;
    attributes.height = app.model.wide ? WIDE_HEIGHT : TALL_HEIGHT;
    attributes.resizable = false;
    attributes.decorated = false;
    attributes.transparent = true;
    attributes.visible = false;
    attributes.skip_taskbar = true;
    attributes.accept_file_drops = true;
    app.main_window = expect_or_panic(event_loop.create_window(attributes), "window");
    start_accessibility(app);
    // The icon's menu is attached by the first tick.
    base::trace_startup("window made");
    make_tray_icon(app);
    base::trace_startup("icon made");
    // The sounds have decoded meanwhile; they are installed before MIDI input starts and before
    // any event that could play, show or save one is handled.
    model::finish_load_model(app.model);
    base::trace_startup("sounds installed");
    start_midi_input(app);

    if (auto socket_path = platform::instance_socket_path()) {
        bool started =
            platform::spawn_thread("single-instance", [proxy = app.proxy, path = *socket_path]() mutable {
                single_instance_pipe_server(std::move(proxy), std::move(path));
            });
        if (!started)
            crash::log("[quillon] the single-instance thread did not start");
    }
    // SIGTERM and SIGHUP are blocked in every thread; this one takes them, removes the run marker
    // and ends the process. Without it they stay pending, so a failure to start it is only logged.
    if (!platform::spawn_thread("session-end", [] { crash::session_end_thread(); }))
        crash::log("[quillon] the session-end thread did not start");

    // A process that cannot start a thread this early is not fit to run.
    if (!platform::spawn_thread("update", update::update_check_loop))
        base::panic("failed to spawn thread");

    // Our own link argument shows the window once the loop runs, as a second start's would.
    if (auto link = first_link_argument(g_arguments))
        app.proxy.post(InstanceMessage{*link});

    start_crash_prompt(app);
}

namespace {

// The folder whose "Quillon Takes" the start-up clean-up empties of old exports: the private
// cache folder, or none (nothing is removed) when it is not a safe private folder.
std::filesystem::path take_clean_up_folder() {
    return platform::private_cache_dir().value_or(std::filesystem::path());
}

} // namespace

int run_program(std::span<const std::string> arguments) {
    base::trace_startup("main");
    g_arguments.assign(arguments.begin(), arguments.end());
    std::string message = instance_message_for(arguments);
    bool quit_request = message == "quit";
    if (auto socket_path = platform::instance_socket_path()) {
        if (hand_off_to_running_instance(*socket_path, message) == HandOff::Delivered)
            return 0;
    }
    if (quit_request)
        return 0;
    base::trace_startup("instance checked");

    crash::setup_crash_capture(platform::app_data_dir());
    try {
        std::filesystem::path kit_folder = kit::resources_dir() / "Kit";
        base::trace_startup("crash capture set");
        audio::AudioControl audio_control = audio::start_audio_control([] { return now_ms(); });
        base::trace_startup("audio started");
        model::Model model = model::begin_load_model(std::move(audio_control), platform::app_data_dir(),
                                                     kit_folder, take_clean_up_folder(), now_ms());
        base::trace_startup("model loaded");
        // The sounds decode while the display is opened and the window and the icon are made. The
        // first decode loads the decoder's libraries, which keeps the system loader busy; the
        // toolkit's own set-up, which loads libraries too, goes first so as not to wait for it.
        platform::EventLoop::prepare();
        model::start_decoding_sounds(model);
        base::trace_startup("decoding started");
        std::unique_ptr<platform::EventLoop> event_loop =
            expect_or_panic(platform::EventLoop::create(), "event loop");
        base::trace_startup("event loop made");
        App app = app_new(std::move(model), Proxy(event_loop->waker()));
        base::trace_startup("app made");
        auto result = event_loop->run([&app](const platform::LoopEvent& event, platform::EventLoop& loop) {
            handle_app_event(app, event, loop);
        });
        event_loop.reset();
        if (!result)
            base::panic("run");
    } catch (const base::Panic&) {
        return 101;
    }
    // Every change was saved when it was made, and worker threads are not waited for: end now.
    // _Exit skips the exit handlers, so the run marker goes first.
    crash::remove_running_marker();
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace app
