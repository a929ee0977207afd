#include "platform/instance_socket.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

class Fd {
  public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

bool fill_address(const std::filesystem::path& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

// Connects without blocking, so that a full backlog answers at once (EAGAIN) instead of waiting.
int connect_nonblocking(const std::filesystem::path& path, int& error) {
    sockaddr_un address;
    if (!fill_address(path, address)) {
        error = ENAMETOOLONG;
        return -1;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

std::expected<std::filesystem::path, std::string> instance_socket_path() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return std::filesystem::path(runtime) / INSTANCE_SOCKET_NAME;
    std::filesystem::path dir = "/tmp/quillon-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(errno_text("cannot create the socket folder"));
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0)
        return std::unexpected(errno_text("cannot read the socket folder"));
    // Another user could otherwise plant a socket of their own where ours is looked for.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return std::unexpected(std::string("the socket folder ") + dir.native() + " is not private");
    return dir / INSTANCE_SOCKET_NAME;
}

SendResult send_instance_message(const std::filesystem::path& socket_path, std::string_view message) {
    int error = 0;
    int raw = connect_nonblocking(socket_path, error);
    if (raw < 0)
        return error == EAGAIN ? SendResult::Busy : SendResult::NoInstance;
    Fd fd(raw);
    write_all(fd.get(), message);
    return SendResult::Sent;
}

std::expected<InstanceServer, std::string> InstanceServer::bind(const std::filesystem::path& socket_path) {
    // The socket is bound and listening under a private name first and only then linked to its real
    // name, so that a second start never finds the name before it answers (it would start as a second
    // instance). The link fails when the name exists: that keeps two starting instances apart.
    std::filesystem::path staging = socket_path;
    staging += "." + std::to_string(::getpid()) + ".new";
    sockaddr_un address;
    if (!fill_address(socket_path, address) || !fill_address(staging, address))
        return std::unexpected(std::string("socket path too long"));
    // Non-blocking, so that the server's poll loop accepts every waiting peer and then goes on.
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return std::unexpected(errno_text("socket"));
    ::unlink(staging.c_str());
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return std::unexpected(errno_text("bind"));
    struct StagingName {
        const std::filesystem::path& path;
        ~StagingName() { ::unlink(path.c_str()); }
    } staging_name{staging};
    ::chmod(staging.c_str(), 0600);
    if (::listen(fd.get(), 16) != 0)
        return std::unexpected(errno_text("listen"));
    if (::link(staging.c_str(), socket_path.c_str()) != 0) {
        if (errno != EEXIST)
            return std::unexpected(errno_text("link"));
        // Replace the file only when nobody answers on it: a live instance keeps its socket.
        int error = 0;
        int probe = connect_nonblocking(socket_path, error);
        if (probe >= 0 || error == EAGAIN) {
            if (probe >= 0)
                ::close(probe);
            return std::unexpected(std::string("another instance listens on ") + socket_path.native());
        }
        struct stat info {};
        if (::lstat(socket_path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
            return std::unexpected(std::string("not a socket: ") + socket_path.native());
        ::unlink(socket_path.c_str());
        if (::link(staging.c_str(), socket_path.c_str()) != 0)
            return std::unexpected(errno_text("link"));
    }
    return InstanceServer(fd.release(), socket_path);
}

} // namespace platform
