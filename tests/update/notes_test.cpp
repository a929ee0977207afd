/*
 * Checks the two text helpers of the updater: turning release notes from HTML into plain text,
 * with a limit on their length, and decoding base64. Each test passes literal input and compares
 * the whole result.
 */
#include "update/notes.h"

#include <gtest/gtest.h>

namespace {

using update::base64_decode;
using update::release_notes_to_text;

// The cases pin down exact behaviour: the contents of head, nav, header, footer, script and style
// vanish, <br> breaks the line but <br/> does not, and an entity that is not known, such as
// &eacute;, stays as written.
TEST(ReleaseNotes, TextOfTheHtml) {
    struct Case {
        const char* html;
        const char* text;
    };
    const Case cases[] = {
        {"<p>Fixes &amp; more</p><ul><li>Faster</li></ul>", "Fixes & more\n\u2022 Faster"},
        {"<head><title>T</title></head><body><p>Shown</p></body>", "Shown"},
        {"<html><nav>menu</nav><main><h1>1.5</h1><p>a</p></main><footer>foot</footer>after</html>",
         "1.5\na\nafter"},
        {"<script>x()</script>one<style>p{}</style>two<header>h</header>three", "onetwothree"},
        {"&lt;b&gt; &quot;q&quot; it&#39;s &rsquo; a&nbsp;b &eacute;",
         "<b> \"q\" it\u2019s \u2019 a\u00a0b &eacute;"},
        {"line<br>next<br/>same", "line\nnextsame"},
        {"  spaced \t words\r\n\n\n  <DIV>Upper</DIV> ", "spaced words\nUpper"},
        {"<BODY>body only</BODY>", "body only"},
        {"<article>art</article><body>b</body>", "artb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(release_notes_to_text(c.html), c.text) << c.html;
}

TEST(ReleaseNotes, CutAfterNineHundredCharacters) {
    std::string long_text;
    for (int i = 0; i < 1000; ++i)
        long_text += "\u00e9"; // two bytes each: the cut counts characters
    std::string notes = release_notes_to_text(long_text);
    std::string expected;
    for (int i = 0; i < 900; ++i)
        expected += "\u00e9";
    // 1000 characters come back as 900 and an ellipsis, which is added on top of the limit.
    EXPECT_EQ(notes, expected + "\u2026");
    // Exactly 900 is still within the limit, so no ellipsis.
    EXPECT_EQ(release_notes_to_text(std::string(900, 'a')), std::string(900, 'a'));
}

TEST(Base64, DecodesTheStandardAlphabet) {
    EXPECT_EQ(base64_decode("aGVsbG8="), "hello");
    EXPECT_EQ(base64_decode("  aGVsbG8  "), "hello");
    EXPECT_EQ(base64_decode("aGVsbG8=ignored"), "hello");
    // The four characters have the values 62, 63, 62, 63, whose 24 bits regroup into FB FF BF.
    EXPECT_EQ(base64_decode("+/+/"), std::string("\xfb\xff\xbf", 3));
    EXPECT_EQ(base64_decode(""), "");
    // Space is accepted around the text but not within it.
    EXPECT_FALSE(base64_decode("aGVs bG8").has_value());
    // The minus sign belongs to the URL-safe alphabet, not this one.
    EXPECT_FALSE(base64_decode("aGVs-bG8").has_value());
}

} // namespace
