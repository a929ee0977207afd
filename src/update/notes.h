#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

inline constexpr std::size_t RELEASE_NOTES_MAX_CHARS = 900;

// Release notes as short plain text: the page's main part without its tags, list items as "• ",
// at most 900 characters followed by "…" when cut.
std::string release_notes_to_text(std::string_view html);

// The words of one line (split at blanks, tabs and carriage returns; empty words dropped).
std::vector<std::string_view> next_notes_line(std::string_view line);

// Standard base64 ("=" ends the input; any other character outside the alphabet fails).
std::optional<std::string> base64_decode(std::string_view text);

} // namespace update
