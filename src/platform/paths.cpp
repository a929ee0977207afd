#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace platform {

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

std::expected<std::filesystem::path, std::string> private_cache_dir() {
    std::filesystem::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        cache = std::filesystem::path(home) / ".cache";
    else
        return std::unexpected(std::string("no home folder"));
    std::error_code ignored;
    std::filesystem::create_directories(cache, ignored);
    std::filesystem::path folder = cache / "Quillon";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(std::string(std::strerror(errno)));
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(folder.string() + " is not a private folder");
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
