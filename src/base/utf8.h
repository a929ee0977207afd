#pragma once

#include <string>
#include <string_view>

namespace base {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes decoded as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t c);
// The UTF-8 bytes of one code point.
std::string utf8_of(char32_t c);

// The text without Unicode white space at either end. Expects valid UTF-8.
std::string_view trim_unicode_whitespace(std::string_view text);

} // namespace base
