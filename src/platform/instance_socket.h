#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The single-instance channel: a Unix-domain stream socket. One UTF-8 text per connection, ended
// by the client closing; only peers of our own user id are served, all at once.

inline constexpr std::string_view INSTANCE_SOCKET_NAME = "audio.halvane.quillon";
// The server stops reading once a message has passed this many bytes...
inline constexpr std::size_t INSTANCE_MESSAGE_LIMIT = 8192;
// ...reading in chunks of this size, so a message is at most the sum of the two.
inline constexpr std::size_t INSTANCE_READ_CHUNK = 4096;
// Each connection has this long for its whole message; what it sent by then is its message.
inline constexpr int INSTANCE_MESSAGE_DEADLINE_MS = 5000;
// Connections served at once; further peers wait in the backlog.
inline constexpr std::size_t INSTANCE_MAX_CLIENTS = 64;

// $XDG_RUNTIME_DIR/audio.halvane.quillon, else /tmp/quillon-<uid>/audio.halvane.quillon (that
// folder created with mode 0700 and refused when another user owns it or others may enter it).
std::expected<std::filesystem::path, std::string> instance_socket_path();

enum class SendResult {
    Sent,       // the message went to a running instance (or the write failed after connecting)
    NoInstance, // no socket, or nobody listening on it
    Busy,       // an instance listens but its backlog is full
};

// One attempt to hand a message to the running instance. Any thread.
SendResult send_instance_message(const std::filesystem::path& socket_path, std::string_view message);

// A listening socket of the running instance. Owns the socket file while it lives.
class InstanceServer {
  public:
    // Binds the socket with mode 0600. A socket file left by a dead instance (connecting to it
    // fails) is replaced; a live one is an error.
    static std::expected<InstanceServer, std::string> bind(const std::filesystem::path& socket_path);

    InstanceServer(InstanceServer&& other) noexcept;
    InstanceServer& operator=(InstanceServer&&) = delete;
    ~InstanceServer();

    // Blocks until the next message is complete and returns its raw bytes. Every connection of a
    // peer with our user id is served at the same time (others are closed unread): its chunks are
    // appended until the peer closes, a read fails, the message has passed INSTANCE_MESSAGE_LIMIT,
    // or INSTANCE_MESSAGE_DEADLINE_MS have passed since it was accepted. Messages come in the order
    // they complete. Fails only when accepting or waiting fails for good.
    std::expected<std::string, std::string> receive();

  private:
    struct Clients;

    InstanceServer(int fd, std::filesystem::path path);
    bool accept_waiting(std::string& error);

    int m_fd = -1;
    std::filesystem::path m_path;
    std::unique_ptr<Clients> m_clients;
};

} // namespace platform
