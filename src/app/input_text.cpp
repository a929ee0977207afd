/*
 * Decodes UTF-8 one character at a time and maps characters between upper and lower case. The text
 * functions step through a string by the length decode_one reports, which is at least 1 even for
 * bad input, so their loops end. Case mapping handles ASCII by arithmetic and asks the shared
 * locale facet for the rest.
 */
#include "app/input_text.h"

#include "base/utf8.h"

#include <locale>

namespace app {
namespace {

struct Decoded {
    char32_t c = 0;
    std::size_t length = 0;
};

// Decodes the character at the start of text (text not empty).
Decoded decode_one(std::string_view text) {
    // A bad sequence consumes one byte only, so decoding resumes at the very next byte.
    constexpr Decoded BROKEN{U'\uFFFD', 1};
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length)
        return BROKEN;
    // Keeps the payload bits of the lead byte: for C3 A9 the mask is 0x1F, leaving 3, and (3 << 6)
    // | 0x29 gives 0xE9.
    char32_t c = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return BROKEN;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for 0, and surrogates.
    constexpr char32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < SMALLEST[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return BROKEN;
    return {c, length};
}

// The case tables of the C library's UTF-8 locale (independent of the user's locale, so that keys
// behave the same everywhere). Null when the system has no such locale: ASCII only then.
const std::ctype<wchar_t>* unicode_ctype() {
    // Built once, on first use; the static locale keeps the facet alive for the pointer handed
    // out.
    static const std::ctype<wchar_t>* facet = []() -> const std::ctype<wchar_t>* {
        try {
            static const std::locale locale("C.UTF-8");
            return &std::use_facet<std::ctype<wchar_t>>(locale);
        } catch (const std::exception&) {
            return nullptr;
        }
    }();
    return facet;
}

} // namespace

char32_t first_char(std::string_view text) {
    return text.empty() ? 0 : decode_one(text).c;
}

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        text.remove_prefix(decode_one(text).length);
        ++count;
    }
    return count;
}

char32_t upper_char(char32_t c) {
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    const auto* ctype = unicode_ctype();
    return ctype ? char32_t(ctype->toupper(wchar_t(c))) : c;
}

char32_t lower_char(char32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    const auto* ctype = unicode_ctype();
    return ctype ? char32_t(ctype->tolower(wchar_t(c))) : c;
}

std::string lower_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        Decoded d = decode_one(text);
        base::append_utf8(out, lower_char(d.c));
        text.remove_prefix(d.length);
    }
    return out;
}

} // namespace app
