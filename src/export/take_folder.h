#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace exporting {

// The folder, inside the program's private cache folder, that holds one folder per export.
inline constexpr const char* TAKES_FOLDER_NAME = "Quillon Takes";

// The "Quillon Takes" folder of the private cache folder, made (mode 0700) when missing and used
// only when it passes the private-folder check; the error says why not.
std::expected<std::filesystem::path, std::error_code> takes_root();

// A take folder's name: two eight-digit upper-case hexadecimal values of one clock-seeded
// xorshift step each, one after the other. take_folder_name_at takes the two clock readings.
std::string take_folder_name();
std::string take_folder_name_at(std::uint64_t first_unix_ns, std::uint64_t second_unix_ns);

// A fresh folder for one export, made with an exclusive create (mode 0700) under takes_root, so
// that nothing planted beforehand can be taken for it; none when it cannot be made.
std::optional<std::filesystem::path> new_take_folder();
// The same inside `root`, which must already be a private folder.
std::optional<std::filesystem::path> new_take_folder_in(const std::filesystem::path& root);

} // namespace exporting
