#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

// The operating-system token of the feed's enclosures this build installs.
inline constexpr std::string_view FEED_OS = "linux";

// One candidate read from an item of the feed.
struct UpdateItem {
    std::uint64_t build = 0;
    std::string short_version;
    std::string url;
    // 0 when the feed does not say (unknown).
    std::uint64_t length = 0;
    std::optional<std::string> signature;
    std::optional<std::string> release_notes_link;
    std::optional<std::string> description;
};

// The text between the first occurrence of `start` and the next occurrence of `end` after it.
std::optional<std::string_view> text_between(std::string_view text, std::string_view start,
                                             std::string_view end);

// The trimmed text between "<name>" and "</name>", a CDATA wrapper removed.
std::optional<std::string> element_text(std::string_view item, std::string_view name);

// The value of `name="…"` in an enclosure, "&amp;" read as "&".
std::optional<std::string> enclosure_attribute(std::string_view enclosure, std::string_view name);

// A decimal unsigned 64-bit number with an optional leading "+", nothing else.
std::optional<std::uint64_t> parse_u64(std::string_view text);

// Every usable item of the feed, in feed order; items without a usable enclosure for FEED_OS, a
// numeric build or a url are skipped.
std::vector<UpdateItem> read_feed_items(std::string_view feed);

// The item with the highest build above `own_build`; of equal builds the first.
std::optional<UpdateItem> choose_update(const std::vector<UpdateItem>& items, std::uint64_t own_build);

} // namespace update
