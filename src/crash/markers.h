#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace crash {

// The process id of a run marker's file name "running-<pid>": decimal, an optional leading "+",
// at most 4294967295; anything else is no marker.
std::optional<std::uint32_t> running_marker_pid(std::string_view file_name);

// Renames every other process's run marker in the folder to "ended-<pid>"; the own one and names
// that are no marker stay. Errors are ignored.
void move_stale_markers(const std::filesystem::path& crash_folder, std::uint32_t own_pid);

// Writes this run's marker "running-<own pid>" holding the version. Errors are ignored.
void write_running_marker(const std::filesystem::path& crash_folder, std::uint32_t own_pid);

// Any thread, also at process exit: deletes this run's marker once the crash folder is set.
// Errors (a marker already gone) are ignored; it never creates the marker.
void remove_running_marker();

} // namespace crash
