/*
 * Wraps a POSIX file descriptor and turns a failed system call into an error code read from errno.
 * A File from create_new_file takes its bytes through write_all or write_at and should end with
 * close, since the destructor closes too but drops the result. A descriptor of -1 means the object
 * owns nothing, which is how moves hand over ownership.
 */
#include "export/file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace exporting {

std::error_code errno_code() {
    return std::error_code(errno, std::system_category());
}

File::~File() {
    if (m_fd >= 0)
        ::close(m_fd);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

std::expected<void, std::error_code> File::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
        // A signal that came before any byte was written; the same span is tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return std::unexpected(errno_code());
        // write may take fewer bytes than asked: of 8192 with 5000 taken, the next round sends the
        // last 3192.
        bytes = bytes.subspan(std::size_t(written));
    }
    return {};
}

std::expected<void, std::error_code> File::write_at(std::span<const std::byte> bytes, off_t offset) {
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(m_fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return std::unexpected(errno_code());
        bytes = bytes.subspan(std::size_t(written));
        offset += written;
    }
    return {};
}

std::expected<void, std::error_code> File::sync() {
    if (::fsync(m_fd) != 0)
        return std::unexpected(errno_code());
    return {};
}

std::expected<void, std::error_code> File::close() {
    // m_fd is -1 before the result is known, so the destructor cannot close the same number twice,
    // even after a failure.
    if (::close(std::exchange(m_fd, -1)) != 0)
        return std::unexpected(errno_code());
    return {};
}

std::expected<File, std::error_code> create_new_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(errno_code());
    return File(fd);
}

} // namespace exporting
