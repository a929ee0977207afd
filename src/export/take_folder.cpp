#include "export/take_folder.h"

#include "platform/paths.h"
#include "square/rng.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fmt/format.h>
#include <sys/stat.h>

namespace exporting {
namespace {

// How often a folder name that already exists is drawn again before giving up.
constexpr int NAME_ATTEMPTS = 8;

std::uint64_t unix_ns() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return std::uint64_t(std::max<std::int64_t>(ns, 0));
}

// Eight hexadecimal digits from one xorshift step seeded with the clock (at 100 ns steps).
std::uint32_t random_u32_at(std::uint64_t ns) {
    square::XorShift64 generator{ns / 100 * 100 + 1};
    std::uint64_t x = generator.next();
    double u = std::clamp(double(x >> 11) * 0x1p-53 * 4294967295.0, 0.0, 4294967295.0);
    return std::uint32_t(u);
}

} // namespace

std::expected<std::filesystem::path, std::error_code> takes_root() {
    auto cache = platform::private_cache_dir();
    if (!cache)
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
    std::filesystem::path root = *cache / TAKES_FOLDER_NAME;
    if (auto checked = platform::ensure_private_folder(root); !checked)
        return std::unexpected(checked.error());
    return root;
}

std::string take_folder_name_at(std::uint64_t first_unix_ns, std::uint64_t second_unix_ns) {
    return fmt::format("{:08X}{:08X}", random_u32_at(first_unix_ns), random_u32_at(second_unix_ns));
}

std::string take_folder_name() {
    std::uint64_t first = unix_ns();
    return take_folder_name_at(first, unix_ns());
}

std::optional<std::filesystem::path> new_take_folder_in(const std::filesystem::path& root) {
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string name = take_folder_name();
        if (attempt > 0) {
            // Two draws in the same 100 ns give the same name: step the clock reading on.
            name = take_folder_name_at(unix_ns() + std::uint64_t(attempt) * 100, unix_ns() ^ 0x5bd1e995u);
        }
        std::filesystem::path folder = root / name;
        if (::mkdir(folder.c_str(), 0700) == 0)
            return folder;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> new_take_folder() {
    auto root = takes_root();
    if (!root)
        return std::nullopt;
    return new_take_folder_in(*root);
}

} // namespace exporting
