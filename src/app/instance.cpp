/*
 * Lets a second start pass its request to the instance already running. The starting process picks
 * a message from its arguments and tries to send it; the running one receives it on a server
 * thread, which only posts it to the event loop. handle_instance_message then acts on it.
 */
#include "app/instance.h"

#include "app/placement.h"
#include "base/utf8.h"
#include "platform/instance_socket.h"

#include <chrono>
#include <thread>

namespace app {

std::string instance_message_for(std::span<const std::string> arguments) {
    // The whole list is searched for --quit first, so it wins over a link placed before it.
    for (const std::string& argument : arguments)
        if (argument == "--quit")
            return "quit";
    return first_link_argument(arguments).value_or("open");
}

std::optional<std::string> first_link_argument(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments)
        if (argument.find("://") != std::string::npos)
            return argument;
    return std::nullopt;
}

HandOff hand_off_to_running_instance(const std::filesystem::path& socket_path, std::string_view message) {
    constexpr int ATTEMPTS = 3;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        switch (platform::send_instance_message(socket_path, message)) {
        case platform::SendResult::Sent:
            return HandOff::Delivered;
        case platform::SendResult::NoInstance:
            return HandOff::NoInstance;
        case platform::SendResult::Busy:
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            break;
        }
    }
    // Three busy answers, after 450 ms of waiting in all, count as no instance.
    return HandOff::NoInstance;
}

void single_instance_pipe_server(Proxy proxy, std::filesystem::path socket_path) {
    auto server = platform::InstanceServer::bind(socket_path);
    if (!server)
        return;
    while (true) {
        auto bytes = server->receive();
        if (!bytes)
            return;
        std::string text = base::utf8_lossy(*bytes);
        std::string_view trimmed = base::trim_unicode_whitespace(text);
        // trimmed points into text, which dies with this round, so the message needs its own copy.
        if (!trimmed.empty())
            proxy.post(InstanceMessage{std::string(trimmed)});
    }
}

bool handle_instance_message(App& app, std::string_view text, platform::EventLoop& event_loop) {
    if (text == "quit") {
        event_loop.exit();
        return true;
    }
    if (!app.model.visible)
        show_main_window(app, false);
    return false;
}

} // namespace app
