/*
 * Scans JSON text once, copying it while tracking whether the position is inside a string. Outside
 * strings, each number is measured by the grammar and then tested against a double's range; only
 * those too large are swapped out. All others keep their exact spelling.
 */
#include "model/json_text.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace model {

namespace {

// The length of the JSON number at the start of `text` (the grammar's longest match), 0 when
// none starts there.
std::size_t number_length(std::string_view text) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    // A leading zero stands alone: "012" gives length 1, and the caller meets "12" as a separate
    // number.
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (digits() == 0)
        return 0;
    if (i + 1 < text.size() && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9') {
        ++i;
        digits();
    }
    // An exponent without digits is not part of the number: "1e+" falls back to the mark and gives
    // 1.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        const std::size_t mark = i++;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (digits() == 0)
            i = mark;
    }
    return i;
}

// True for a JSON number whose magnitude lies beyond a double's range. Underflow is not: it reads
// as zero.
bool beyond_double(std::string_view number) {
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars reports this same error for too large and too small.
    if (error != std::errc::result_out_of_range)
        return false;
    // Out of range one way or the other: the decimal exponent of the first non-zero digit tells which.
    std::string_view rest = number.starts_with('-') ? number.substr(1) : number;
    const std::size_t e = rest.find_first_of("eE");
    const std::string_view mantissa = rest.substr(0, e);
    // Without a point, find gives npos and min puts the point at the end of the digits.
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return false;
    // Only the sign of the sum matters, as the number is already known to be out of range.
    // "0.001e400" has point 1 and first 4, so -3 + 400 = 397: too large. "1e-400" gives 1 - 400 =
    // -399: too small.
    long long exponent = first < point ? (long long)(point - first) : -(long long)(first - point);
    if (e != std::string_view::npos) {
        std::string_view power = rest.substr(e + 1);
        const bool negative = power.starts_with('-');
        if (power.starts_with('-') || power.starts_with('+'))
            power.remove_prefix(1);
        // Capped at each digit, so an exponent of any length cannot overflow.
        long long magnitude = 0;
        for (char c : power)
            magnitude = std::min(magnitude * 10 + (c - '0'), 1000000000LL);
        exponent += negative ? -magnitude : magnitude;
    }
    return exponent > 0;
}

} // namespace

std::string with_huge_numbers_as_wrong_values(std::string_view text) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (in_string) {
            out += c;
            // The character after a backslash is copied along with it, so an escaped quote does
            // not end the string.
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"')
                in_string = false;
            ++i;
            continue;
        }
        if (c == '"') {
            in_string = true;
            out += c;
            ++i;
            continue;
        }
        // A lone minus sign gives 0 and is copied unchanged.
        const std::size_t length = (c == '-' || (c >= '0' && c <= '9')) ? number_length(text.substr(i)) : 0;
        if (length == 0) {
            out += c;
            ++i;
            continue;
        }
        const std::string_view number = text.substr(i, length);
        out += beyond_double(number) ? std::string_view("[[]]") : number;
        i += length;
    }
    return out;
}

} // namespace model
