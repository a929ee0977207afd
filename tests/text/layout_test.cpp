/*
 * Checks text layout from the embedded font's metrics up to painted pixels. Most tests lay out a
 * short string through the fixture's font context and compare lines, runs and glyph positions;
 * others look at the layout cache, its key, or the commands that draw_layout appends to a display
 * list. Expected sizes follow from the font's metrics, so another embedded font would change many
 * of the numbers here.
 */
#include "text/text.h"

#include "render/rasterise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// fontconfig keeps a few bytes of its parsed configuration nowhere reachable; not ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace {

class TextLayoutTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so the cache starts empty; the tests that
    // count cached layouts depend on that.
    text::FontContext fonts = text::make_font_context();

    // Returns a reference to the layout held in the context's cache, not a copy. A later miss can
    // empty the cache, so don't keep the reference across many calls.
    const text::TextLayout& lay_out(std::string_view s, float size = 14, float spacing = 0,
                                    bool tabular = false) {
        return text::text_layout(fonts, s, size, spacing, tabular);
    }
};

TEST(EmbeddedFont, IsUncutSansWithItsVerticalMetrics) {
    const text::Face& face = text::embedded_face();
    EXPECT_EQ(face.font.data->bytes.size(), 75800u);
    EXPECT_EQ(face.units_per_em, 1000);
    EXPECT_EQ(face.ascender, 965);
    EXPECT_EQ(face.descender, -235);
    EXPECT_EQ(face.line_gap, 0);
}

TEST_F(TextLayoutTest, ProbeTextLineMetrics) {
    struct Case {
        float size, line_height, baseline;
    };
    // The line height is (965 + 235 + 0) / 1000 = 1.2 times the size and the baseline 0.965 times:
    // 14 gives 16.8 and 13.51, 20 gives 24 and 19.3.
    for (const Case c : {Case{14, 16.8f, 13.51f}, Case{20, 24.0f, 19.3f}}) {
        const text::TextLayout& layout = lay_out("Ag", c.size);
        ASSERT_EQ(layout.lines.size(), 1u);
        EXPECT_FLOAT_EQ(layout.lines[0].line_height, c.line_height) << c.size;
        EXPECT_FLOAT_EQ(layout.lines[0].baseline, c.baseline) << c.size;
        EXPECT_FLOAT_EQ(layout.height, c.line_height) << c.size;
        EXPECT_GT(layout.width, 0);
    }
}

// The key holds size and spacing as whole hundredths, so 14.004 becomes 1400. Values outside the
// integer's range stop at its limits and NaN becomes 0, which keeps odd input from reaching an
// undefined float-to-integer conversion.
TEST_F(TextLayoutTest, KeyTruncatesHundredthsAndSaturates) {
    EXPECT_EQ(text::text_layout_key("a", 14, 0, false), text::text_layout_key("a", 14.004f, 0, false));
    EXPECT_EQ(text::text_layout_key("a", 14.004f, 0, false).size_x100, 1400u);
    EXPECT_EQ(text::text_layout_key("a", 14.01f, 0, false).size_x100, 1401u);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(text::text_layout_key("a", 1e10f, 0, false).size_x100, 4294967295u);
    EXPECT_EQ(text::text_layout_key("a", -3, 0, false).size_x100, 0u);
    EXPECT_EQ(text::text_layout_key("a", NAN, 0, false).size_x100, 0u);
    // -202.9 is cut towards zero; rounding down would give -203.
    EXPECT_EQ(text::text_layout_key("a", 14, -2.029f, false).spacing_x100, -202);
    EXPECT_EQ(text::text_layout_key("a", 14, inf, false).spacing_x100, 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it directly
    // would have a wider type.
    EXPECT_EQ(text::text_layout_key("a", 14, -inf, false).spacing_x100, -2147483647 - 1);
    EXPECT_EQ(text::text_layout_key("a", 14, NAN, false).spacing_x100, 0);

    // Sizes that share a key share the layout; the next hundredth does not.
    const text::TextLayout* first = &lay_out("Quillon", 14);
    EXPECT_EQ(&lay_out("Quillon", 14.004f), first);
    EXPECT_EQ(fonts.cached_layouts(), 1u);
    EXPECT_NE(&lay_out("Quillon", 14.01f), first);
    EXPECT_EQ(fonts.cached_layouts(), 2u);
}

// The limit is 400, and the size is checked only on a miss. The loop stores "0" to "400", one
// above the limit; the next unknown text clears all 401 and is then stored alone.
TEST_F(TextLayoutTest, CacheEmptiesOnTheFirstMissAfterItPassedTheLimit) {
    for (std::size_t i = 0; i < text::TEXT_LAYOUT_CACHE_LIMIT + 1; ++i)
        lay_out(std::to_string(i));
    EXPECT_EQ(fonts.cached_layouts(), 401u);
    lay_out("7"); // a hit changes nothing
    EXPECT_EQ(fonts.cached_layouts(), 401u);
    lay_out("new text");
    EXPECT_EQ(fonts.cached_layouts(), 1u);
}

// The advance of each glyph in the first run of the first line. The last one has no successor, so
// it is measured up to the layout's width; n glyphs give n values. The run must not be empty.
std::vector<float> advances(const text::TextLayout& layout) {
    std::vector<float> out;
    const auto& glyphs = layout.lines.at(0).runs.at(0).glyphs;
    for (std::size_t i = 1; i < glyphs.size(); ++i)
        out.push_back(glyphs[i].x - glyphs[i - 1].x);
    out.push_back(layout.width - glyphs.back().x);
    return out;
}

TEST_F(TextLayoutTest, TabularDigitsHaveEqualAdvances) {
    const std::vector<float> tabular = advances(lay_out("0123456789", 20, 0, true));
    ASSERT_EQ(tabular.size(), 10u);
    for (float a : tabular)
        EXPECT_NEAR(a, tabular[0], 1e-4);
    const std::vector<float> proportional = advances(lay_out("0123456789", 20, 0, false));
    EXPECT_NE(*std::min_element(proportional.begin(), proportional.end()),
              *std::max_element(proportional.begin(), proportional.end()));
    // The same text and size take two cache entries, because the tabular flag is part of the key.
    EXPECT_EQ(fonts.cached_layouts(), 2u);
}

// HarfBuzz's nominal glyph is the font's plain character mapping, without any features. An id that
// differs from it after shaping shows that a substitution took place.
TEST_F(TextLayoutTest, StylisticSetsReplaceTheDefaultGlyphs) {
    const text::Face& face = text::embedded_face();
    for (char c : {'y', 'Y', '1', '2', '4', '!', '?', '*'}) {
        hb_codepoint_t nominal = 0;
        ASSERT_TRUE(hb_font_get_nominal_glyph(face.hb, hb_codepoint_t(c), &nominal));
        const text::TextLayout& layout = lay_out(std::string(1, c));
        EXPECT_NE(layout.lines[0].runs[0].glyphs[0].id, nominal) << c;
    }
}

TEST_F(TextLayoutTest, LetterSpacingFollowsEveryCharacter) {
    // The spacing is also added after the last character: three letters at 2 give 6 more, at -1.5
    // they give 4.5 less.
    const float plain = lay_out("AVA", 14, 0).width;
    EXPECT_NEAR(lay_out("AVA", 14, 2).width, plain + 6, 1e-4);
    EXPECT_NEAR(lay_out("AVA", 14, -1.5f).width, plain - 4.5, 1e-4);
}

TEST_F(TextLayoutTest, LineBreaksStartNewLinesAndDrawLayoutAppendsBoth) {
    // CR LF counts as one break, otherwise the second string would have three lines.
    for (std::string_view s : {"Ag\nAg", "Ag\r\nAg", "Ag\u2028Ag"}) {
        const text::TextLayout& layout = lay_out(s);
        ASSERT_EQ(layout.lines.size(), 2u) << s;
        EXPECT_FLOAT_EQ(layout.height, 2 * 16.8f);
        EXPECT_FLOAT_EQ(layout.lines[1].runs[0].glyphs[0].y, 16.8f + 13.51f);
        EXPECT_EQ(layout.lines[1].runs[0].glyphs.size(), 2u); // the break is not drawn
    }
    draw::DisplayList list;
    text::draw_layout(fonts, list, draw::Transform::identity(), "Ag\nAg", 0, 0, 14, 0, false, {1, 1, 1, 1});
    // One glyph run for each of the two lines.
    EXPECT_EQ(list.commands.size(), 2u);
}

TEST_F(TextLayoutTest, EmptyTextHasWidthZeroAndDrawsNothing) {
    draw::DisplayList list;
    const text::TextLayout& layout =
        text::draw_layout(fonts, list, draw::Transform::identity(), "", 0, 0, 14, 0, false, {1, 1, 1, 1});
    EXPECT_EQ(layout.width, 0);
    EXPECT_TRUE(list.commands.empty());
}

TEST_F(TextLayoutTest, DrawLayoutPlacesRunsThroughTheTransform) {
    draw::DisplayList list;
    const draw::Transform t{2, 0, 0, 2, 5, 7};
    const text::TextLayout& layout =
        text::draw_layout(fonts, list, t, "Pad", 10, 20, 14, 0, false, draw::rgb_hex(0xA8A8A8, 0.5f));
    ASSERT_EQ(list.commands.size(), 1u);
    const auto& run = std::get<draw::GlyphRun>(list.commands[0]);
    // The text's origin goes through the transform: 2 · 10 + 5 = 25 and 2 · 20 + 7 = 47. Glyph
    // positions stay in layout units, so the first glyph's y is still the unscaled baseline.
    EXPECT_EQ(run.transform, (draw::Transform{2, 0, 0, 2, 25, 47}));
    EXPECT_EQ(run.stroke_width, draw::GLYPH_STROKE_WIDTH);
    EXPECT_EQ(run.font_size, 14);
    EXPECT_FLOAT_EQ(run.colour.a, 0.5f);
    EXPECT_EQ(run.font.data->id, text::embedded_face().font.data->id);
    ASSERT_EQ(run.glyphs.size(), 3u);
    EXPECT_FLOAT_EQ(run.glyphs[0].y, layout.lines[0].baseline);
}

TEST_F(TextLayoutTest, CharacterOutsideTheFontComesFromASystemFont) {
    const char32_t zhe = U'\u0416'; // Cyrillic capital Zhe, which Uncut Sans lacks
    ASSERT_FALSE(text::embedded_face().has_glyph(zhe));
    const text::TextLayout& layout = lay_out("A\u0416", 40);
    const auto& runs = layout.lines.at(0).runs;
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].font.data->id, text::embedded_face().font.data->id);
    EXPECT_NE(runs[1].font.data->id, runs[0].font.data->id);
    ASSERT_EQ(runs[1].glyphs.size(), 1u);
    EXPECT_NE(runs[1].glyphs[0].id, 0u);

    // The stand-in glyph really paints.
    draw::DisplayList list;
    text::draw_layout(fonts, list, draw::Transform::identity(), "\u0416", 0, 0, 40, 0, false, {1, 1, 1, 1});
    const render::PixelBuffer pixels = render::render_display_list(list, 0, 0, 60, 50, 1);
    int painted = 0;
    // Starts at 3 and steps by 4 to read just the alpha bytes, counting fully opaque pixels.
    for (std::size_t i = 3; i < pixels.rgba.size(); i += 4)
        painted += pixels.rgba[i] == 255;
    EXPECT_GT(painted, 50);
}

TEST_F(TextLayoutTest, InvalidUtf8IsLaidOutWithReplacementCharacters) {
    // The literal is split because a hexadecimal escape takes as many digits as follow it, and the
    // b would become part of it.
    const text::TextLayout& layout = lay_out("a\xFF"
                                             "b");
    ASSERT_EQ(layout.lines.size(), 1u);
    // Summed over the runs, since the replacement character may come from another font and so
    // split the line.
    std::size_t glyphs = 0;
    for (const auto& run : layout.lines[0].runs)
        glyphs += run.glyphs.size();
    EXPECT_EQ(glyphs, 3u);
}

} // namespace
