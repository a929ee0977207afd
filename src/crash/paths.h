#pragma once

#include <filesystem>
#include <optional>

namespace crash {

// Process-wide paths written once by start-up before other threads run; setting one that is
// already set keeps the first value. Readable from any thread.
void set_crash_dir(const std::filesystem::path& dir);
std::optional<std::filesystem::path> crash_dir();

void set_fault_report_path(const std::filesystem::path& path);
std::optional<std::filesystem::path> fault_report_path();

} // namespace crash
