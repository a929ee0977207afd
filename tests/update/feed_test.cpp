/*
 * Builds small update feeds as text and checks which update is picked from them and which fields
 * are read. Each feed goes through read_feed_items, and in the first test its items go on to
 * choose_update together with the build number to beat. The helpers write well-formed enclosures
 * and items, while odd or broken ones are spelled out by hand in the case that needs them.
 */
#include "update/feed.h"

#include <gtest/gtest.h>

namespace {

using update::choose_update;
using update::read_feed_items;

// Writes a linux enclosure by default, with the build repeated in the url so that a case can tell
// which enclosure won. The build is text, not a number, so that cases can pass "12a" or "+13".
std::string enclosure(std::string_view build, std::string_view os = "linux", std::string_view extra = "") {
    return "<enclosure url=\"https://example.org/q-" + std::string(build) + ".run\" sparkle:version=\"" +
           std::string(build) + "\" sparkle:os=\"" + std::string(os) + "\" length=\"10\" " +
           std::string(extra) + "/>";
}

// Wraps the body in a bare item tag, the form the reader accepts; a tag with attributes is passed
// over, as one case shows.
std::string item(std::string_view body) {
    return "<item>" + std::string(body) + "</item>";
}

// One feed and the choice expected from it.
struct ChoiceCase {
    const char* name;
    std::string feed;
    // The chosen build and url, or 0 for "up to date".
    std::uint64_t build;
    // Compared only when a build is expected.
    std::string url;
};

// The cases cover the order of builds, the system filter, the places a build can stand in, and
// malformed items.
TEST(Feed, ChoosesTheNewestBuildAboveOurs) {
    const ChoiceCase cases[] = {
        {"build 11 is up to date", item(enclosure("11")), 0, ""},
        {"build 12 is found", item(enclosure("12")), 12, "https://example.org/q-12.run"},
        {"the higher of 14 and 13", item(enclosure("14")) + item(enclosure("13")), 14,
         "https://example.org/q-14.run"},
        {"a later higher build wins", item(enclosure("13")) + item(enclosure("15")), 15,
         "https://example.org/q-15.run"},
        {"equal builds keep the first",
         item(enclosure("14", "linux", "sparkle:shortVersionString=\"first\"")) +
             item(enclosure("14", "linux", "sparkle:shortVersionString=\"second\"")),
         14, "https://example.org/q-14.run"},
        {"another system's enclosure is passed over",
         item("<enclosure url=\"https://example.org/w.exe\" sparkle:version=\"20\" sparkle:os=\"windows\"/>" +
              enclosure("16")),
         16, "https://example.org/q-16.run"},
        {"an enclosure without sparkle:os is never used",
         item("<enclosure url=\"https://example.org/x\" sparkle:version=\"20\"/>"), 0, ""},
        {"the build as an element",
         item("<sparkle:version>17</sparkle:version><enclosure url=\"https://example.org/e\" "
              "sparkle:os=\"linux\"/>"),
         17, "https://example.org/e"},
        {"a non-numeric build skips the item", item(enclosure("12a")), 0, ""},
        {"a plus sign is allowed", item(enclosure("+13")), 13, "https://example.org/q-+13.run"},
        {"&amp; in the url",
         item("<enclosure url=\"https://example.org/d?a=1&amp;b=2\" sparkle:version=\"12\" "
              "sparkle:os=\"linux\"/>"),
         12, "https://example.org/d?a=1&b=2"},
        {"an item tag with attributes is not an item", "<item id=\"1\">" + enclosure("12") + "</item>", 0,
         ""},
        {"a missing url skips the item", item("<enclosure sparkle:version=\"12\" sparkle:os=\"linux\"/>"), 0,
         ""},
        {"an item without an end runs to the end of the feed", "<item>" + enclosure("12"), 12,
         "https://example.org/q-12.run"},
    };
    for (const ChoiceCase& c : cases) {
        // 11 stands for the build already installed. A choice must be strictly above it: a feed
        // with 11 gives nothing, one with 12 gives 12.
        auto best = choose_update(read_feed_items(c.feed), 11);
        if (c.build == 0) {
            EXPECT_FALSE(best.has_value()) << c.name;
            continue;
        }
        // Stops the test here, because the lines below look inside the optional.
        ASSERT_TRUE(best.has_value()) << c.name;
        EXPECT_EQ(best->build, c.build) << c.name;
        EXPECT_EQ(best->url, c.url) << c.name;
        // Both enclosures of this case have build 14 and the same url, so only the short version
        // tells which was kept.
        if (std::string_view(c.name) == "equal builds keep the first") {
            EXPECT_EQ(best->short_version, "first");
        }
    }
}

TEST(Feed, ReadsTheItemsFields) {
    // The channel has a title of its own ahead of the items, which must not be taken for an item.
    // The first item fills in most fields, the second leaves them out or gives an unusable length.
    std::string feed =
        "<rss><channel><title>x</title>" +
        item("<title>1.5</title><sparkle:releaseNotesLink> https://example.org/notes "
             "</sparkle:releaseNotesLink><description>  <![CDATA[ <p>New</p> ]]>  </description>"
             "<enclosure url=\"https://example.org/a\" sparkle:version=\"12\" sparkle:os=\"linux\" "
             "length=\"1234\" sparkle:edSignature=\"c2ln\"/>") +
        item("<enclosure url=\"https://example.org/b\" sparkle:version=\"13\" sparkle:os=\"linux\" "
             "length=\"many\"/>") +
        "</channel></rss>";
    auto items = read_feed_items(feed);
    // The second item is kept in spite of its bad length.
    ASSERT_EQ(items.size(), 2u);
    // The item's title, 1.5, is not used as its short version.
    EXPECT_EQ(items[0].short_version, "12"); // no short version: the build
    EXPECT_EQ(items[0].length, 1234u);
    EXPECT_EQ(items[0].signature, "c2ln");
    // The spaces around the link are trimmed.
    EXPECT_EQ(items[0].release_notes_link, "https://example.org/notes");
    // The CDATA wrapper is gone and the spaces inside and outside it are trimmed, but the markup
    // stays.
    EXPECT_EQ(items[0].description, "<p>New</p>");
    EXPECT_EQ(items[1].length, 0u); // not a number: unknown
    EXPECT_FALSE(items[1].signature.has_value());
    EXPECT_FALSE(items[1].description.has_value());
}

} // namespace
