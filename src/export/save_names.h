#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace exporting {

// The name the save dialog starts with: the produced file's name without its extension, or
// "take" when that is empty or not valid UTF-8.
std::string default_save_name(const std::filesystem::path& produced);

// The chosen path with "." and the extension appended, unless its file name already ends in that
// extension (in any case).
std::filesystem::path with_extension(const std::filesystem::path& chosen, std::string_view extension);

} // namespace exporting
