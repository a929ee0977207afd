#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace crash {

// Any thread, never the real-time callback: echoes the message to standard error and, once the
// crash folder is set, appends it time-stamped and redacted to log.txt, which keeps the last 200
// lines. Never fails from the caller's point of view.
void log(std::string_view message);

// The text with the user's home folder ($HOME) replaced by "~". A home that is unset, not UTF-8 or
// three bytes or shorter replaces nothing.
std::string redact_user_profile(std::string_view text);

inline constexpr std::size_t LOG_MAX_LINES = 200;

// The pieces of log(), exposed for tests.
// The stamp "YYYY-MM-DD hh:mm:ss" (UTC) of a time in seconds since 1970; earlier times count as 0.
std::string log_time_stamp(std::int64_t unix_seconds);
// The new content of log.txt: the old text's lines, the new line appended, the oldest dropped
// beyond the limit. An old text that is not UTF-8 counts as empty.
std::string append_log_line(std::string_view old_text, std::string_view line);
// Appends the message to the log file at the given path as log() does after its checks.
void append_to_log_file(const std::filesystem::path& file, std::string_view message,
                        std::int64_t unix_seconds);

} // namespace crash
