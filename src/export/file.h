#pragma once
// Internal to the export folder: a file descriptor that closes itself, and the new-file rule.

#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

namespace exporting {

std::error_code errno_code();

class File {
  public:
    File() = default;
    explicit File(int fd) : m_fd(fd) {}
    ~File();
    File(File&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int fd() const { return m_fd; }
    // Writes all of `bytes` (at the current offset, or at `offset` when given).
    std::expected<void, std::error_code> write_all(std::span<const std::byte> bytes);
    std::expected<void, std::error_code> write_at(std::span<const std::byte> bytes, off_t offset);
    std::expected<void, std::error_code> sync();
    // Closes now, where the result of close counts.
    std::expected<void, std::error_code> close();

  private:
    int m_fd = -1;
};

// Creates a file that did not exist (never following a link, never opening an existing file), for
// writing, with mode 0666 less the umask.
std::expected<File, std::error_code> create_new_file(const std::filesystem::path& path);

} // namespace exporting
