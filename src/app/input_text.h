#pragma once

#include <string>
#include <string_view>

namespace app {

// The first character of UTF-8 text; 0 for empty text, U+FFFD for a broken sequence. Any thread.
char32_t first_char(std::string_view text);

// The number of characters of UTF-8 text (a broken sequence counts as one). Any thread.
std::size_t char_count(std::string_view text);

// Unicode simple case mappings; a character without one maps to itself. Any thread.
char32_t upper_char(char32_t c);
char32_t lower_char(char32_t c);

// The text with every character mapped to lower case; broken sequences become U+FFFD.
std::string lower_text(std::string_view text);

} // namespace app
