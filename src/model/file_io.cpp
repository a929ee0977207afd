/*
 * Reads and replaces whole files through POSIX calls, reporting failure by return value. A small
 * owner class holds each descriptor, so every early return closes it. Writing goes through a
 * temporary file in strict order: write, flush, close, rename.
 */
#include "model/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace model {

namespace {

// Call it straight after the failing call, since a later one may overwrite errno. In the returns
// below it runs before the descriptor's destructor calls close.
std::error_code last_error() {
    return std::error_code(errno, std::system_category());
}

// Closes the descriptor unless it was closed on purpose, where the result of close counts.
class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    // The member becomes -1 before the result is known, so the destructor never closes the same
    // number twice, even when close fails; by then the number may belong to another file.
    bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

  private:
    int m_fd;
};

} // namespace

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    std::string content;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return content;
        content.append(buffer, std::size_t(got));
    }
}

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes) {
    std::filesystem::path temporary = target;
    // The temporary file stays in the target's folder, because rename cannot cross file systems:
    // settings.json is written as settings.tmp.
    temporary.replace_extension("tmp");
    int fd;
    do
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    Descriptor file(fd);
    if (file.get() < 0)
        return std::unexpected(last_error());
    while (!bytes.empty()) {
        ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return std::unexpected(last_error());
        // write may accept fewer bytes than it was given; the loop goes on with the rest.
        bytes.remove_prefix(std::size_t(written));
    }
    int synced;
    // Flushed before the rename, or a crash could leave the target's name on incomplete data.
    do
        synced = ::fsync(file.get());
    while (synced != 0 && errno == EINTR);
    if (synced != 0)
        return std::unexpected(last_error());
    if (!file.close())
        return std::unexpected(last_error());
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return std::unexpected(last_error());
    return {};
}

} // namespace model
