/*
 * Replaces a file by way of a temporary sibling: the target is checked, then the bytes are
 * streamed into a new file in its folder, which is synced, closed and renamed over it. Once the
 * sibling exists, each step runs only while the shared result holds no error, and a failure
 * unlinks the sibling.
 */
#include "export/copy.h"

#include "export/file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {
namespace {

constexpr int TEMP_NAME_ATTEMPTS = 16;
constexpr std::size_t COPY_BUFFER_BYTES = 64 * 1024;

// A read may fill only part of the buffer, so just the first `got` bytes are written; 0 marks the
// end of the source.
std::expected<void, std::error_code> copy_bytes(int from, File& to) {
    std::array<std::byte, COPY_BUFFER_BYTES> buffer;
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(errno_code());
        if (got == 0)
            return {};
        if (auto written = to.write_all(std::span(buffer).first(std::size_t(got))); !written)
            return written;
    }
}

// A new hidden file beside the target: ".<name>.<pid>-<n>.part".
std::expected<std::pair<File, std::filesystem::path>, std::error_code>
create_sibling(const std::filesystem::path& target) {
    // Shared by all calls in the process, so concurrent copies draw different numbers; the process
    // id keeps other processes apart.
    static std::atomic<unsigned> counter = 0;
    std::error_code last;
    for (int attempt = 0; attempt < TEMP_NAME_ATTEMPTS; ++attempt) {
        std::filesystem::path temp =
            target.parent_path() /
            fmt::format(".{}.{}-{}.part", target.filename().string(), ::getpid(), counter.fetch_add(1));
        auto file = create_new_file(temp);
        if (file)
            return std::pair{std::move(*file), temp};
        last = file.error();
        // Only a name already taken is worth another number; after 16 of them the last error is
        // returned.
        if (last != std::errc::file_exists)
            break;
    }
    return std::unexpected(last);
}

// Best effort: the rename has already happened, so a failure here is not reported. A bare file
// name has an empty parent, hence ".".
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

std::expected<void, std::error_code> copy_file_replacing(const std::filesystem::path& source,
                                                         const std::filesystem::path& target) {
    File from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (from.fd() < 0)
        return std::unexpected(errno_code());
    struct stat source_info {};
    if (::fstat(from.fd(), &source_info) != 0)
        return std::unexpected(errno_code());

    std::optional<mode_t> kept_mode;
    struct stat target_info {};
    if (::stat(target.c_str(), &target_info) == 0) {
        // Comparing device and inode also catches a link to the source under another path.
        if (target_info.st_dev == source_info.st_dev && target_info.st_ino == source_info.st_ino)
            return {};
        if (S_ISDIR(target_info.st_mode))
            return std::unexpected(std::make_error_code(std::errc::is_a_directory));
        // A rename needs write permission on the folder only, so without this check a read-only
        // target would be replaced.
        if (::access(target.c_str(), W_OK) != 0)
            return std::unexpected(errno_code());
        // Drops the file type bits: 0100644 becomes 0644.
        kept_mode = target_info.st_mode & 07777;
    } else if (errno != ENOENT) {
        return std::unexpected(errno_code());
    }

    auto sibling = create_sibling(target);
    if (!sibling)
        return std::unexpected(sibling.error());
    auto& [to, temp] = *sibling;
    auto result = copy_bytes(from.fd(), to);
    if (result && kept_mode && ::fchmod(to.fd(), *kept_mode) != 0)
        result = std::unexpected(errno_code());
    if (result)
        result = to.sync();
    // Closing can still report a write error, so it comes before the rename.
    if (result)
        result = to.close();
    if (result && ::rename(temp.c_str(), target.c_str()) != 0)
        result = std::unexpected(errno_code());
    if (!result) {
        ::unlink(temp.c_str());
        return result;
    }
    sync_folder(target.parent_path());
    return {};
}

} // namespace exporting
