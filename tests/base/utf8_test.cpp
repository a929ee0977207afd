/*
 * Checks UTF-8 validation, lossy decoding and white-space trimming on strings whose special
 * characters are written as bytes, so the expected results do not depend on the encoding of the
 * source file.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, Validity) {
    EXPECT_TRUE(base::is_valid_utf8("plain"));
    EXPECT_TRUE(base::is_valid_utf8("caf\xc3\xa9 \xf0\x9f\xa5\x81"));
    EXPECT_FALSE(base::is_valid_utf8("\xc0\xaf"));         // overlong
    EXPECT_FALSE(base::is_valid_utf8("\xed\xa0\x80"));     // surrogate
    EXPECT_FALSE(base::is_valid_utf8("\xf4\x90\x80\x80")); // past U+10FFFF
    EXPECT_FALSE(base::is_valid_utf8("\xe2\x82"));         // cut short
}

TEST(Utf8, LossyDecodingReplacesEachBadSequenceOnce) {
    // The literals are split because a hex escape takes in every hex digit after it: b would
    // become part of the escape.
    EXPECT_EQ(base::utf8_lossy("a\xff"
                               "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(base::utf8_lossy("\xe2\x82"
                               "x"),
              "\xEF\xBF\xBD"
              "x");
    EXPECT_EQ(base::utf8_lossy("ok \xc3\xa9"), "ok \xc3\xa9");
}

TEST(Utf8, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(base::trim_unicode_whitespace(" \t\r\nquit \n"), "quit");
    // U+3000 in front and U+00A0 behind.
    EXPECT_EQ(base::trim_unicode_whitespace("\xe3\x80\x80open\xc2\xa0"), "open");
    EXPECT_EQ(base::trim_unicode_whitespace(" \n \n"), "");
    EXPECT_EQ(base::trim_unicode_whitespace("a b"), "a b");
}
