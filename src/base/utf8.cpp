/*
 * Validates, repairs, encodes and trims UTF-8. Validation, lossy conversion and trimming share one
 * strict decoder, which gives the length of the sequence at an index or 0 for a bad one; the
 * caller moves on by that length or reacts to the 0. Lossy conversion then asks a second helper
 * how many bad bytes to skip. No state is kept between calls.
 */
#include "base/utf8.h"

#include <array>
#include <cstdint>

namespace base {
namespace {

// Length of the valid sequence starting at text[i] and its code point, or 0 when invalid.
std::size_t decode_one(std::string_view text, std::size_t i, char32_t& out) {
    auto byte = [&](std::size_t k) { return std::uint8_t(text[k]); };
    std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    // The smallest code point that needs this length. A smaller result is an overlong form: C0 80
    // decodes to 0, which is below 0x80.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte (80 to BF) or a byte from F8 up cannot start a sequence.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this check keeps the loop below
    // within the view.
    if (i + len > text.size())
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        std::uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    out = cp;
    return len;
}

// Length of the longest prefix of an invalid sequence that is still a valid start, at least 1.
// Replacing each maximal invalid prefix by one U+FFFD matches the usual lossy decoders.
std::size_t invalid_run(std::string_view text, std::size_t i) {
    std::uint8_t b0 = std::uint8_t(text[i]);
    std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 1;
    // Stray continuation bytes, C0, C1 and bytes above F4 begin no valid sequence, so they are
    // replaced one at a time.
    if (b0 < 0xC2 || b0 > 0xF4)
        return 1;
    std::size_t k = 1;
    for (; k < len && i + k < text.size(); ++k) {
        std::uint8_t b = std::uint8_t(text[i + k]);
        std::uint8_t lo = 0x80, hi = 0xBF;
        // Four lead bytes narrow the range of the second byte: E0 and F0 would otherwise give
        // overlong forms, ED surrogates, and F4 values past U+10FFFF.
        if (k == 1) {
            if (b0 == 0xE0)
                lo = 0xA0;
            else if (b0 == 0xED)
                hi = 0x9F;
            else if (b0 == 0xF0)
                lo = 0x90;
            else if (b0 == 0xF4)
                hi = 0x8F;
        }
        if (b < lo || b > hi)
            break;
    }
    // For E2 82 41 this is 2: the first two bytes become one U+FFFD and 41 is decoded afresh.
    return k;
}

bool is_white_space(char32_t c) {
    constexpr std::array<char32_t, 25> SPACES = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                                 0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                                 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                                 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t s : SPACES)
        if (s == c)
            return true;
    return false;
}

} // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        std::size_t n = decode_one(bytes, i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        std::size_t n = decode_one(bytes, i, cp);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out.append("\xEF\xBF\xBD");
            // The run is at least 1, so the loop moves forward on bad input too.
            i += invalid_run(bytes, i);
        }
    }
    return out;
}

// The value is not checked, so the caller must pass a real code point; a surrogate would give
// bytes that is_valid_utf8 rejects.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string utf8_of(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// The result is a view into text, so it lives no longer than the caller's bytes. Text that is all
// white space gives an empty view.
std::string_view trim_unicode_whitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t cp;
        std::size_t n = decode_one(text, begin, cp);
        if (n == 0 || !is_white_space(cp))
            break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point.
        std::size_t start = end - 1;
        while (start > begin && (std::uint8_t(text[start]) & 0xC0) == 0x80)
            --start;
        char32_t cp;
        std::size_t n = decode_one(text, start, cp);
        // The decoded length must reach exactly to end. Otherwise the step back crossed surplus
        // continuation bytes, and trimming stops there.
        if (n != end - start || !is_white_space(cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace base
