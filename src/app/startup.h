#pragma once

#include "app/app.h"
#include "crash/version.h"

#include <functional>
#include <span>
#include <string>

namespace app {

inline constexpr const char* APP_VERSION = crash::APP_VERSION;

// The program: hands the arguments to a running instance, or starts as the running instance and
// runs the event loop. Returns the process's exit code when it returns at all.
int run_program(std::span<const std::string> arguments);

// UI thread: the first Resumed event creates the main window and starts the threads; later ones
// do nothing.
void on_resumed(App& app, platform::EventLoop& event_loop);

} // namespace app
