// The running instance's side of the single-instance socket: every connection is served at once by
// one poll loop, each with one deadline for its whole message, so that a slow or idle client never
// holds up the next start's hand-off.
#include "platform/instance_socket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Client {
    int fd;
    std::string message;
    Clock::time_point deadline;
};

} // namespace

struct InstanceServer::Clients {
    std::vector<Client> open;
    // Messages complete but not yet handed out, oldest first.
    std::deque<std::string> ready;

    ~Clients() {
        for (const Client& client : open)
            ::close(client.fd);
    }

    // Closes the clients marked complete and queues their messages, keeping their order.
    void finish(const std::vector<bool>& complete) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (complete[i]) {
                ::close(open[i].fd);
                ready.push_back(std::move(open[i].message));
            } else {
                if (kept != i)
                    open[kept] = std::move(open[i]);
                ++kept;
            }
        }
        open.resize(kept);
    }
};

namespace {

// Reads what the client has sent so far; true when its message is complete: the peer closed, a read
// failed, or the message has passed INSTANCE_MESSAGE_LIMIT.
bool read_available(Client& client) {
    char chunk[INSTANCE_READ_CHUNK];
    while (true) {
        const ssize_t n = ::read(client.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        if (n <= 0)
            return true;
        client.message.append(chunk, std::size_t(n));
        if (client.message.size() > INSTANCE_MESSAGE_LIMIT)
            return true;
    }
}

} // namespace

InstanceServer::InstanceServer(int fd, std::filesystem::path path)
    : m_fd(fd), m_path(std::move(path)), m_clients(std::make_unique<Clients>()) {}

InstanceServer::InstanceServer(InstanceServer&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)),
      m_clients(std::move(other.m_clients)) {}

InstanceServer::~InstanceServer() {
    m_clients.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
}

// Accepts every connection waiting, up to INSTANCE_MAX_CLIENTS open at once; peers of another user
// are closed unread. False when accepting fails for good.
bool InstanceServer::accept_waiting(std::string& error) {
    while (m_clients->open.size() < INSTANCE_MAX_CLIENTS) {
        const int raw = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (raw < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Nothing more waiting, or no room for a descriptor now: the next turn tries again.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EMFILE || errno == ENFILE ||
                errno == ENOBUFS || errno == ENOMEM)
                return true;
            error = std::string("accept: ") + std::strerror(errno);
            return false;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(raw, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
            ::close(raw);
            continue;
        }
        m_clients->open.push_back(
            {raw, {}, Clock::now() + std::chrono::milliseconds(INSTANCE_MESSAGE_DEADLINE_MS)});
    }
    return true;
}

std::expected<std::string, std::string> InstanceServer::receive() {
    Clients& clients = *m_clients;
    std::vector<pollfd> polled;
    while (clients.ready.empty()) {
        polled.clear();
        const bool room = clients.open.size() < INSTANCE_MAX_CLIENTS;
        // Without room the listening socket is left alone; the backlog holds new peers meanwhile.
        polled.push_back({room ? m_fd : -1, POLLIN, 0});
        int timeout_ms = -1;
        const Clock::time_point now = Clock::now();
        for (const Client& client : clients.open) {
            polled.push_back({client.fd, POLLIN, 0});
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(client.deadline - now).count();
            const int wait = int(std::max<std::int64_t>(left, 0));
            timeout_ms = timeout_ms < 0 ? wait : std::min(timeout_ms, wait);
        }
        if (::poll(polled.data(), polled.size(), timeout_ms) < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(std::string("poll: ") + std::strerror(errno));
        }
        // Clients first, each against its own entry of the poll list; those that complete go in the
        // order they were accepted.
        const Clock::time_point after = Clock::now();
        std::vector<bool> complete(clients.open.size());
        for (std::size_t i = 0; i < clients.open.size(); ++i)
            complete[i] = (polled[i + 1].revents != 0 && read_available(clients.open[i])) ||
                          after >= clients.open[i].deadline;
        clients.finish(complete);
        if (polled[0].revents != 0) {
            std::string error;
            if (!accept_waiting(error))
                return std::unexpected(error);
        }
    }
    std::string message = std::move(clients.ready.front());
    clients.ready.pop_front();
    return message;
}

} // namespace platform
