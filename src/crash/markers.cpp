/*
 * Marks a run as alive with a file named after its process id, so that a run which never reached
 * its clean-up can be noticed later. A leftover "running-" file of another process becomes an
 * "ended-" file, which the crash report lists as a run that ended without quitting.
 * remove_running_marker builds its name from getpid(), so the id given to write_running_marker
 * must be the process's own.
 */
#include "crash/markers.h"

#include "crash/paths.h"
#include "crash/version.h"

#include <charconv>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace crash {

std::optional<std::uint32_t> running_marker_pid(std::string_view file_name) {
    constexpr std::string_view prefix = "running-";
    if (!file_name.starts_with(prefix))
        return std::nullopt;
    std::string_view digits = file_name.substr(prefix.size());
    // from_chars accepts no "+", so one is dropped here; "running-+12" gives 12, "running-++12"
    // nothing.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint32_t pid = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return pid;
}

void move_stale_markers(const std::filesystem::path& crash_folder, std::uint32_t own_pid) {
    std::error_code error;
    std::filesystem::directory_iterator it(crash_folder, error);
    if (error)
        return;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        std::string name = it->path().filename().string();
        std::optional<std::uint32_t> pid = running_marker_pid(name);
        if (!pid || *pid == own_pid)
            continue;
        // A separate error code keeps a failed rename from ending the loop, whose own code reports
        // only the directory walk.
        std::error_code ignored;
        std::filesystem::rename(it->path(), crash_folder / fmt::format("ended-{}", *pid), ignored);
    }
}

void write_running_marker(const std::filesystem::path& crash_folder, std::uint32_t own_pid) {
    std::ofstream out(crash_folder / fmt::format("running-{}", own_pid), std::ios::binary | std::ios::trunc);
    out << APP_VERSION;
}

void remove_running_marker() {
    std::optional<std::filesystem::path> dir = crash_dir();
    if (!dir)
        return;
    std::error_code ignored;
    std::filesystem::remove(*dir / fmt::format("running-{}", ::getpid()), ignored);
}

} // namespace crash
