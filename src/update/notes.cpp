/*
 * Turns release notes from HTML into short plain text for the install prompt, and decodes base64
 * for the signature check. For the notes, the main part is chosen, tags are removed or become line
 * breaks and bullets, entities are replaced, blanks are squeezed and the result is cut to length.
 * Tags go before entities are replaced, because a "<" made from an entity would otherwise be taken
 * for a tag.
 */
#include "update/notes.h"

#include <algorithm>
#include <array>

namespace update {
namespace {

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::size_t find_ignoring_case(std::string_view text, std::string_view needle) {
    auto hit = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                           [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
    return hit == text.end() ? std::string_view::npos : std::size_t(hit - text.begin());
}

// The names are tried in order of preference, not of position, and everything from the hit to the
// end of the page is kept. Text with none of them is kept whole.
std::string_view main_part(std::string_view html) {
    for (std::string_view start : {"<main", "<article", "<body"}) {
        std::size_t at = find_ignoring_case(html, start);
        if (at != std::string_view::npos)
            return html.substr(at);
    }
    return html;
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string strip_tags(std::string_view html) {
    std::string output;
    std::string tag;
    bool in_tag = false;
    bool skipping = false;
    for (char c : html) {
        if (!in_tag) {
            if (c == '<') {
                in_tag = true;
                tag.clear();
            } else if (!skipping) {
                output += c;
            }
            continue;
        }
        if (c != '>') {
            // Collects the tag's text for its name; if the ">" never comes, the rest of the page
            // is dropped.
            tag += c;
            continue;
        }
        in_tag = false;
        bool closing = tag.starts_with('/');
        std::string_view name(tag);
        // Drops the leading slash, so "/P" and "p class=x" both end up as "p" below.
        name.remove_prefix(std::min(name.find_first_not_of('/'), name.size()));
        name = name.substr(0, name.find_first_of(" \t\r\n\f\v"));
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
        if (is_one_of(lower, {"p", "h1", "h2", "h3", "h4", "ul", "ol", "br", "div", "section"})) {
            // Opening and closing tags both break the line; release_notes_to_text drops the empty
            // lines this makes.
            output += '\n';
        } else if (lower == "li") {
            if (!closing)
                output += "\n\u2022 ";
        } else if (is_one_of(lower, {"nav", "head", "style", "script", "footer", "header"})) {
            // Text is left out from an opening tag of this group until a closing one.
            skipping = !closing;
        }
    }
    return output;
}

} // namespace

// Splits one line at blanks. The words are views into the argument's text, which must outlive
// them. A no-break space isn't a blank here, so the words it joins stay together.
std::vector<std::string_view> next_notes_line(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t start = line.find_first_not_of(" \t\r", at);
        if (start == std::string_view::npos)
            break;
        std::size_t end = std::min(line.find_first_of(" \t\r", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

std::string release_notes_to_text(std::string_view html) {
    std::string text = strip_tags(main_part(html));
    constexpr std::array<std::pair<std::string_view, std::string_view>, 7> ENTITIES = {{
        {"&nbsp;", "\u00a0"},
        {"&amp;", "&"},
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&#39;", "\u2019"},
        {"&quot;", "\""},
        {"&rsquo;", "\u2019"},
    }};
    for (auto [entity, replacement] : ENTITIES)
        text = replace_all(std::move(text), entity, replacement);

    std::string result;
    std::string_view rest(text);
    while (true) {
        std::size_t end = rest.find('\n');
        std::vector<std::string_view> words = next_notes_line(rest.substr(0, end));
        if (!words.empty()) {
            if (!result.empty())
                result += '\n';
            for (std::size_t i = 0; i < words.size(); ++i) {
                if (i)
                    result += ' ';
                result += words[i];
            }
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }

    // Cut after 900 Unicode scalar values (the text is valid UTF-8 once decoded lossily).
    std::size_t count = 0;
    for (std::size_t at = 0; at < result.size(); ++at) {
        // Continuation bytes, 10xxxxxx, aren't counted, so the cut falls on the first byte of a
        // character and splits none.
        if ((static_cast<unsigned char>(result[at]) & 0xC0) == 0x80)
            continue;
        // Reached at the first character beyond the limit, so a text of exactly that length gets
        // no ellipsis.
        if (count == RELEASE_NOTES_MAX_CHARS) {
            result.resize(at);
            result += "\u2026";
            break;
        }
        ++count;
    }
    return result;
}

std::optional<std::string> base64_decode(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return std::string();
    text = text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
    std::string bytes;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else if (c == '=')
            break;
        else
            return std::nullopt;
        // With "TWE=", T and W make 12 bits, which give "M" and leave 4; E brings them to 10,
        // which give "a", and the last 2 are dropped. Older bits shift out at the top of the
        // buffer without harm, as at most 12 are in use.
        buffer = (buffer << 6) | std::uint32_t(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((buffer >> bits) & 0xFF);
        }
    }
    return bytes;
}

} // namespace update
