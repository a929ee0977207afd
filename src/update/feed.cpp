/*
 * Turns the feed's text into update candidates and picks one. The feed isn't parsed as XML: plain
 * searches cut it into items, then enclosures, then attribute and element values, so the markup
 * has to match the searched strings exactly, with double quotes around attributes. The cuts are
 * views into the caller's text, but UpdateItem holds copies, so the feed may go once
 * read_feed_items returns. A missing or malformed required value drops its item and leaves the
 * others.
 */
#include "update/feed.h"

#include <charconv>

namespace update {
namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view BLANKS = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return {};
    std::size_t last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    // The search goes on behind the inserted text, so a replacement isn't read again: "&amp;amp;"
    // becomes "&amp;".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Splits the text after each "<start" up to the earliest of the given ends.
std::vector<std::string_view> sections(std::string_view text, std::string_view start,
                                       std::initializer_list<std::string_view> ends) {
    std::vector<std::string_view> result;
    std::size_t at = text.find(start);
    while (at != std::string_view::npos) {
        std::size_t body = at + start.size();
        std::size_t stop = text.size();
        // A missing end gives npos, the largest value, so min keeps the nearest end found or else
        // the end of the text.
        for (std::string_view end : ends)
            stop = std::min(stop, text.find(end, body));
        result.push_back(text.substr(body, stop - body));
        // Goes on from the body, not from the stop, so a start inside an unclosed section still
        // opens a section of its own.
        at = text.find(start, body);
    }
    return result;
}

std::optional<std::string> item_value(std::string_view enclosure, std::string_view item,
                                      std::string_view name) {
    if (auto value = enclosure_attribute(enclosure, name))
        return value;
    return element_text(item, name);
}

std::optional<UpdateItem> read_item(std::string_view item) {
    std::optional<std::string_view> enclosure;
    for (std::string_view candidate : sections(item, "<enclosure", {">", "<enclosure"})) {
        // The first enclosure for this system counts; later ones are ignored even if this one
        // lacks a value.
        if (enclosure_attribute(candidate, "sparkle:os") == FEED_OS) {
            enclosure = candidate;
            break;
        }
    }
    if (!enclosure)
        return std::nullopt;
    UpdateItem result;
    auto build_text = item_value(*enclosure, item, "sparkle:version");
    auto build = build_text ? parse_u64(*build_text) : std::nullopt;
    if (!build)
        return std::nullopt;
    result.build = *build;
    auto url = enclosure_attribute(*enclosure, "url");
    if (!url)
        return std::nullopt;
    result.url = std::move(*url);
    // Without a version string the build number is shown: build 12 reads "12".
    result.short_version =
        item_value(*enclosure, item, "sparkle:shortVersionString").value_or(std::to_string(result.build));
    // A missing or unreadable length becomes 0, which lifts the size test in verify_installer and
    // makes download use its general cap.
    if (auto length = enclosure_attribute(*enclosure, "length"))
        result.length = parse_u64(*length).value_or(0);
    result.signature = enclosure_attribute(*enclosure, "sparkle:edSignature");
    result.release_notes_link = element_text(item, "sparkle:releaseNotesLink");
    result.description = element_text(item, "description");
    return result;
}

} // namespace

std::optional<std::string_view> text_between(std::string_view text, std::string_view start,
                                             std::string_view end) {
    std::size_t at = text.find(start);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::size_t body = at + start.size();
    std::size_t stop = text.find(end, body);
    if (stop == std::string_view::npos)
        return std::nullopt;
    return text.substr(body, stop - body);
}

std::optional<std::string> element_text(std::string_view item, std::string_view name) {
    std::string open = "<" + std::string(name) + ">";
    std::string close = "</" + std::string(name) + ">";
    auto inner = text_between(item, open, close);
    if (!inner)
        return std::nullopt;
    std::string_view text = trim(*inner);
    constexpr std::string_view CDATA_OPEN = "<![CDATA[";
    constexpr std::string_view CDATA_CLOSE = "]]>";
    // The two markers take 9 + 3 = 12 characters. The size test keeps them from overlapping, so
    // the subtraction can't go below zero.
    if (text.size() > 11 && text.starts_with(CDATA_OPEN) && text.ends_with(CDATA_CLOSE))
        text = trim(text.substr(CDATA_OPEN.size(), text.size() - CDATA_OPEN.size() - CDATA_CLOSE.size()));
    return std::string(text);
}

std::optional<std::string> enclosure_attribute(std::string_view enclosure, std::string_view name) {
    std::string open = std::string(name) + "=\"";
    auto value = text_between(enclosure, open, "\"");
    if (!value)
        return std::nullopt;
    return replace_all(std::string(*value), "&amp;", "&");
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
    // from_chars takes no "+", so one is removed by hand: "+12" gives 12, while "++12" and "+"
    // give nothing.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses overflow and leftover characters, as in "12a".
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::vector<UpdateItem> read_feed_items(std::string_view feed) {
    std::vector<UpdateItem> items;
    for (std::string_view item : sections(feed, "<item>", {"</item>"})) {
        if (auto read = read_item(item))
            items.push_back(std::move(*read));
    }
    return items;
}

std::optional<UpdateItem> choose_update(const std::vector<UpdateItem>& items, std::uint64_t own_build) {
    const UpdateItem* best = nullptr;
    for (const UpdateItem& item : items) {
        // The strict comparison keeps the earlier of two equal builds: with own build 11, builds
        // 12, 13, 13 give the first 13.
        if (item.build > own_build && (!best || item.build > best->build))
            best = &item;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

} // namespace update
