#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace model {

// The whole content of a file; none when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Writes `bytes` to the sibling of `target` with the extension "tmp", flushes it to the disk,
// then renames it over `target`. The first failure ends it and is returned; `target` is then the
// previous complete file, and the temporary file may remain. A call interrupted by a signal is
// repeated.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes);

} // namespace model
