/*
 * Derives folder paths from the environment and /proc on each call, keeping no state of its own.
 * The data and temporary folders are only computed and may not exist, while the cache folder is
 * also created and checked. private_cache_dir picks that path and passes it to
 * ensure_private_folder, which makes the missing folders and then inspects the last one. Failures
 * travel as error codes and become text in private_cache_dir.
 */
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Call it straight after the failing call, before anything else can overwrite errno.
std::error_code errno_code() {
    return std::error_code(errno, std::system_category());
}

// The variable's value when it is an absolute path; relative values are ignored, as the XDG
// rules say.
std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || *value != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

// Makes every missing folder of `folder` with mode 0700. Existing ones are left as they are: the
// check of the last component is what counts.
std::expected<void, std::error_code> make_folders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        if (partial == partial.root_path())
            continue;
        // EEXIST also covers another process making the folder first. A plain file in the way
        // passes here but fails the next mkdir or the caller's check.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(errno_code());
    }
    return {};
}

} // namespace

std::filesystem::path app_data_dir() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
        return std::filesystem::path(data) / "Quillon";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "Quillon";
    return "Quillon";
}

std::filesystem::path temp_dir() {
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        return tmp;
    return "/tmp";
}

std::expected<void, std::error_code> ensure_private_folder(const std::filesystem::path& folder) {
    if (auto made = make_folders(folder); !made)
        return made;
    struct stat info {};
    // lstat does not follow a link in the last place, so a link to a folder fails the S_ISDIR test
    // below.
    if (::lstat(folder.c_str(), &info) != 0)
        return std::unexpected(errno_code());
    // Mode 0755 passes; 0775 fails because S_IWGRP is set.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
    return {};
}

std::expected<std::filesystem::path, std::string> private_cache_dir() {
    std::optional<std::filesystem::path> cache = absolute_variable("XDG_CACHE_HOME");
    if (!cache) {
        if (auto home = absolute_variable("HOME"))
            cache = *home / ".cache";
    }
    if (!cache)
        return std::unexpected(std::string("no home folder"));
    // Normalised first so that make_folders creates no detours: /a/b/../c becomes /a/c and b is
    // never made.
    std::filesystem::path folder = cache->lexically_normal() / "Quillon";
    if (auto checked = ensure_private_folder(folder); !checked) {
        if (checked.error() == std::errc::permission_denied)
            return std::unexpected(folder.string() + " is not a private folder");
        return std::unexpected(folder.string() + ": " + checked.error().message());
    }
    return folder;
}

std::optional<std::filesystem::path> executable_dir() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || exe.empty())
        return std::nullopt;
    return exe.parent_path();
}

} // namespace platform
