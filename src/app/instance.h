#pragma once

#include "app/app.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app {

// What a start hands to the running instance: "quit" when an argument is exactly --quit, else the
// first argument containing "://", else "open". The program's path is not among the arguments.
std::string instance_message_for(std::span<const std::string> arguments);

// The first argument containing "://", if any.
std::optional<std::string> first_link_argument(std::span<const std::string> arguments);

enum class HandOff { Delivered, NoInstance };

// Up to three attempts to hand the message to a running instance: a missing or refused socket
// stops at once; a busy one waits 150 ms before the next attempt. Main thread, before the loop.
HandOff hand_off_to_running_instance(const std::filesystem::path& socket_path, std::string_view message);

// Body of the "single-instance" thread: serves the socket for the life of the process, posting each
// non-empty trimmed text as InstanceMessage. Ends quietly when the socket cannot be made.
void single_instance_pipe_server(Proxy proxy, std::filesystem::path socket_path);

// UI thread: a text from a second start (or our own link argument). "quit" asks the loop to exit
// and returns true; anything else shows the main window when it is hidden.
bool handle_instance_message(App& app, std::string_view text, platform::EventLoop& event_loop);

} // namespace app
