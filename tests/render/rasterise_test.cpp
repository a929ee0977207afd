#include "render/rasterise.h"

#include "test_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using draw::DisplayList;
using draw::Rect;
using draw::Rgba;

struct Pixel {
    int r, g, b, a;
};

Pixel at(const render::PixelBuffer& buf, int x, int y) {
    const std::size_t i = (std::size_t(y) * buf.width + std::size_t(x)) * 4;
    return {buf.rgba[i], buf.rgba[i + 1], buf.rgba[i + 2], buf.rgba[i + 3]};
}

void fill(DisplayList& list, const Rect& r, Rgba colour) {
    list.commands.emplace_back(draw::FillPath{draw::rect_path(r), {}, colour, {}});
}

int max_alpha(const render::PixelBuffer& buf) {
    int best = 0;
    for (std::size_t i = 3; i < buf.rgba.size(); i += 4)
        best = std::max<int>(best, buf.rgba[i]);
    return best;
}

bool all_zero(const render::PixelBuffer& buf) {
    return std::all_of(buf.rgba.begin(), buf.rgba.end(), [](std::uint8_t v) { return v == 0; });
}

TEST(RenderDisplayList, EmptyListAndUntouchedPixelsStayZero) {
    const DisplayList empty;
    const render::PixelBuffer blank = render::render_display_list(empty, 0, 0, 5, 3, 1);
    EXPECT_EQ(blank.width, 5u);
    EXPECT_EQ(blank.height, 3u);
    ASSERT_EQ(blank.rgba.size(), 5u * 3u * 4u);
    EXPECT_TRUE(all_zero(blank));

    DisplayList list;
    fill(list, {0, 0, 2, 2}, {0.2f, 0.4f, 0.6f, 1});
    const render::PixelBuffer buf = render::render_display_list(list, 0, 0, 8, 8, 1);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (x < 3 && y < 3)
                continue;
            const Pixel p = at(buf, x, y);
            EXPECT_EQ(p.r + p.g + p.b + p.a, 0) << x << "," << y;
        }
    }
}

TEST(RenderDisplayList, FillsAreRgbaPremultipliedAndAntiAliased) {
    DisplayList list;
    fill(list, {1, 1, 3, 3}, {1, 0, 0, 1});
    fill(list, {4.5, 0, 6, 2}, {0, 0, 1, 1});  // left edge through the middle of column 4
    fill(list, {0, 5, 2, 7}, {0, 1, 0, 0.5f}); // half transparent, premultiplied
    const render::PixelBuffer buf = render::render_display_list(list, 0, 0, 8, 8, 1);
    const Pixel red = at(buf, 1, 1);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.g, 0);
    EXPECT_EQ(red.b, 0);
    EXPECT_EQ(red.a, 255);
    const Pixel edge = at(buf, 4, 0);
    EXPECT_NEAR(edge.a, 128, 2);
    EXPECT_NEAR(edge.b, 128, 2);
    EXPECT_EQ(at(buf, 5, 0).a, 255);
    const Pixel half = at(buf, 1, 5);
    EXPECT_NEAR(half.g, 128, 1);
    EXPECT_NEAR(half.a, 128, 1);
}

TEST(RenderDisplayList, StrokesAreAntiAliasedAndScaleWithTheTransform) {
    DisplayList list;
    const draw::Path line = {draw::PathElement::move_to(0, 4), draw::PathElement::line_to(8, 4)};
    draw::StrokeStyle style{.width = 1, .start_cap = draw::LineCap::Butt, .end_cap = draw::LineCap::Butt};
    list.commands.emplace_back(draw::StrokePath{line, style, {}, {1, 1, 1, 1}});
    const render::PixelBuffer buf = render::render_display_list(list, 0, 0, 8, 8, 1);
    // A 1-pixel line on a pixel edge covers half of each row beside it.
    EXPECT_NEAR(at(buf, 3, 3).a, 128, 12);
    EXPECT_NEAR(at(buf, 3, 4).a, 128, 12);
    EXPECT_NEAR(at(buf, 3, 3).a + at(buf, 3, 4).a, 255, 2);
    EXPECT_EQ(at(buf, 3, 2).a, 0);
    // At scale 2 the same line is 2 device pixels wide on device row 8 and covers rows 7 and 8.
    const render::PixelBuffer big = render::render_display_list(list, 0, 0, 16, 16, 2);
    EXPECT_EQ(at(big, 5, 7).a, 255);
    EXPECT_EQ(at(big, 5, 8).a, 255);
    EXPECT_EQ(at(big, 5, 9).a, 0);
}

TEST(RenderDisplayList, LaterCommandsCompositeSourceOver) {
    DisplayList list;
    fill(list, {0, 0, 4, 4}, {1, 0, 0, 1});
    fill(list, {0, 0, 4, 4}, {0, 0, 1, 0.5f});
    const Pixel p = at(render::render_display_list(list, 0, 0, 4, 4, 1), 2, 2);
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_EQ(p.g, 0);
    EXPECT_NEAR(p.b, 128, 1);
    EXPECT_EQ(p.a, 255);
}

TEST(RenderDisplayList, RegionOriginAndScaleMapLogicalToDevicePixels) {
    DisplayList list;
    fill(list, {10, 10, 11, 11}, {1, 1, 1, 1});
    // At scale 2 the logical pixel (10, 10) is the device square (20, 20)–(22, 22).
    const render::PixelBuffer buf = render::render_display_list(list, 19, 19, 4, 4, 2);
    EXPECT_EQ(at(buf, 0, 0).a, 0);
    EXPECT_EQ(at(buf, 1, 1).a, 255);
    EXPECT_EQ(at(buf, 2, 2).a, 255);
    EXPECT_EQ(at(buf, 3, 3).a, 0);
}

TEST(RenderDisplayList, LayerClipsAndCompositesItsContentAsOneGroup) {
    DisplayList list;
    list.commands.emplace_back(draw::PushLayer{draw::rect_path({0, 0, 4, 8}), {}, 0.5f});
    fill(list, {0, 0, 6, 8}, {1, 1, 1, 1});
    fill(list, {2, 0, 8, 8}, {1, 1, 1, 1}); // overlaps the first fill in columns 2 and 3
    list.commands.emplace_back(draw::PopLayer{});
    const render::PixelBuffer buf = render::render_display_list(list, 0, 0, 8, 8, 1);
    for (int x = 0; x < 4; ++x)
        EXPECT_NEAR(at(buf, x, 3).a, 128, 1) << x; // no darker overlap inside the group
    for (int x = 4; x < 8; ++x)
        EXPECT_EQ(at(buf, x, 3).a, 0) << x; // clipped away
}

TEST(RenderDisplayList, LayerWithoutOpacityOnlyClips) {
    DisplayList list;
    list.commands.emplace_back(draw::PushLayer{draw::rect_path({0, 0, 4, 8}), {}, 1.0f});
    fill(list, {0, 0, 8, 8}, {1, 1, 1, 0.5f});
    fill(list, {0, 0, 8, 8}, {1, 1, 1, 0.5f});
    list.commands.emplace_back(draw::PopLayer{});
    const render::PixelBuffer buf = render::render_display_list(list, 0, 0, 8, 8, 1);
    EXPECT_NEAR(at(buf, 1, 1).a, 191, 2); // two half-transparent fills over each other
    EXPECT_EQ(at(buf, 5, 1).a, 0);
}

// A region away from a path's edges is painted without the path (all of it or none of it), and a
// layer's clip is filled with the group: the pixels must stay those of the whole render. The
// regions lie inside and outside curved fills, in a ring's hole, where two subpaths' windings add
// up or cancel, inside and outside a layer's curved clip, and across curved edges.
TEST(RenderDisplayList, RegionsShowThePixelsOfTheWholeRender) {
    DisplayList list;
    const auto squircle = [](const Rect& r, double radius, draw::Path to = {}) {
        return draw::squircle_path(r, radius, std::move(to));
    };
    list.commands.emplace_back(
        draw::FillPath{squircle({-1, -1, 161, 121}, 20), {}, {0.2f, 0.3f, 0.4f, 1}, draw::FillRule::NonZero});
    // A ring: the inner squircle is a hole under the even-odd rule.
    list.commands.emplace_back(draw::FillPath{squircle({4, 4, 156, 116}, 16, squircle({0, 0, 160, 120}, 20)),
                                              {},
                                              {0.9f, 0.8f, 0.1f, 0.75f},
                                              draw::FillRule::EvenOdd});
    // Two boxes drawn the same way add up; the second pair, opposite ways, cancel in their overlap.
    draw::Path twice = draw::rect_path({10, 10, 50, 40}, draw::rect_path({20, 15, 60, 45}));
    list.commands.emplace_back(draw::FillPath{twice, {}, {0, 1, 0, 0.5f}, draw::FillRule::NonZero});
    draw::Path cancel = draw::rect_path({100, 10, 140, 40});
    for (const draw::PathElement& el :
         {draw::PathElement::move_to(110, 15), draw::PathElement::line_to(110, 45),
          draw::PathElement::line_to(150, 45), draw::PathElement::line_to(150, 15),
          draw::PathElement::close()})
        cancel.push_back(el);
    list.commands.emplace_back(draw::FillPath{cancel, {}, {1, 0, 1, 1}, draw::FillRule::NonZero});
    list.commands.emplace_back(draw::PushLayer{squircle({30, 50, 130, 110}, 14), {}, 1.0f});
    fill(list, {30, 50, 130, 110}, {0.1f, 0.1f, 0.1f, 1});
    fill(list, {40.3, 60.6, 70.2, 90.1}, {1, 0.5f, 0.25f, 1});
    fill(list, {20, 40, 140, 70}, {1, 1, 1, 0.4f});
    list.commands.emplace_back(draw::PopLayer{});
    list.commands.emplace_back(draw::PushLayer{squircle({90, 60, 150, 100}, 10), {}, 0.6f});
    fill(list, {80, 50, 160, 110}, {0, 0.5f, 1, 1});
    list.commands.emplace_back(draw::PopLayer{});

    for (const double scale : {1.0, 2.0}) {
        const auto width = std::uint16_t(160 * scale), height = std::uint16_t(120 * scale);
        const render::PixelBuffer whole = render::render_display_list(list, 0, 0, width, height, scale);
        struct Region {
            int x, y, w, h; // logical pixels
        };
        std::vector<Region> regions = {
            {70, 20, 8, 8},    // inside the ring's hole, clear of everything
            {24, 18, 10, 8},   // where the two boxes drawn the same way overlap
            {112, 18, 10, 8},  // where the two opposite boxes cancel
            {1, 40, 2, 30},    // inside the ring, between its edges
            {50, 70, 12, 12},  // inside the first layer's clip, on a fill's edges
            {60, 95, 30, 10},  // inside the first layer, clear of its content's edges
            {98, 68, 12, 12},  // inside the translucent layer
            {28, 48, 14, 14},  // across the first layer's curved corner
            {140, 95, 20, 25}, // across the window's and the ring's curved corners
            {0, 0, 160, 120},  // everything
        };
        // And small regions everywhere, some of them reached only by the middle of a curve.
        for (int y = 0; y < 120; y += 5)
            for (int x = 0; x < 160; x += 7)
                regions.push_back({x, y, std::min(7, 160 - x), 5});
        for (const Region& r : regions) {
            const auto x = std::uint32_t(r.x * scale), y = std::uint32_t(r.y * scale);
            const auto w = std::uint16_t(r.w * scale), h = std::uint16_t(r.h * scale);
            const render::PixelBuffer part = render::render_display_list(list, x, y, w, h, scale);
            int most = 0;
            for (std::uint32_t row = 0; row < h; ++row)
                for (std::uint32_t col = 0; col < std::uint32_t(w) * 4; ++col)
                    most = std::max(most, std::abs(int(part.rgba[row * w * 4 + col]) -
                                                   int(whole.rgba[((y + row) * width + x) * 4 + col])));
            // Cairo's coverage at a curved edge can come out a level or so apart in a region
            // rendered on its own; a region painted wrongly differs by far more.
            EXPECT_LE(most, 4) << r.x << " " << r.y << " " << r.w << " " << r.h << " ×" << scale;
        }
    }
}

class GlyphRunRender : public ::testing::Test {
  protected:
    DisplayList run_list(float alpha, double stroke_width) {
        DisplayList list;
        const std::uint32_t o = render_test::glyph_of(U'O');
        EXPECT_NE(o, 0u);
        list.commands.emplace_back(draw::GlyphRun{
            {{o, 4, 40}, {o, 40, 40}}, render_test::test_font(), {}, {1, 1, 1, alpha}, stroke_width, 40});
        return list;
    }
};

TEST_F(GlyphRunRender, TranslucentStrokedRunHasUniformCoverageWithoutSeams) {
    const render::PixelBuffer translucent =
        render::render_display_list(run_list(0.5f, 0.35), 0, 0, 80, 50, 1);
    // Fill and outline inside one group: nowhere more than the run's own alpha.
    EXPECT_NEAR(max_alpha(translucent), 128, 1);
    const render::PixelBuffer opaque = render::render_display_list(run_list(1.0f, 0.35), 0, 0, 80, 50, 1);
    EXPECT_EQ(max_alpha(opaque), 255);
}

TEST_F(GlyphRunRender, OutlineThickensTheGlyphs) {
    const auto coverage = [](const render::PixelBuffer& buf) {
        long sum = 0;
        for (std::size_t i = 3; i < buf.rgba.size(); i += 4)
            sum += buf.rgba[i];
        return sum;
    };
    const long filled = coverage(render::render_display_list(run_list(1, 0), 0, 0, 80, 50, 1));
    const long stroked = coverage(render::render_display_list(run_list(1, 0.35), 0, 0, 80, 50, 1));
    EXPECT_GT(filled, 0);
    EXPECT_GT(stroked, filled);
}

TEST_F(GlyphRunRender, RunIsClippedByItsLayer) {
    DisplayList list;
    list.commands.emplace_back(draw::PushLayer{draw::rect_path({0, 0, 20, 50}), {}, 1});
    const DisplayList run = run_list(1, 0.35);
    list.commands.push_back(run.commands[0]);
    list.commands.emplace_back(draw::PopLayer{});
    const render::PixelBuffer buf = render::render_display_list(list, 0, 0, 80, 50, 1);
    int inside = 0, outside = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 80; ++x)
            (x < 20 ? inside : outside) += at(buf, x, y).a;
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
}

TEST_F(GlyphRunRender, HugeAndRotatedGlyphsStillPaint) {
    const std::uint32_t o = render_test::glyph_of(U'O');
    DisplayList huge;
    huge.commands.emplace_back(
        draw::GlyphRun{{{o, 0, 380}}, render_test::test_font(), {}, {1, 1, 1, 0.5f}, 0.35, 400});
    const render::PixelBuffer big = render::render_display_list(huge, 0, 0, 400, 400, 1);
    EXPECT_NEAR(max_alpha(big), 128, 1); // drawn as paths, still without a seam
    DisplayList turned;
    turned.commands.emplace_back(draw::GlyphRun{{{o, 0, 0}},
                                                render_test::test_font(),
                                                {0.7071, 0.7071, -0.7071, 0.7071, 40, 10},
                                                {1, 1, 1, 1},
                                                0.35,
                                                30});
    EXPECT_EQ(max_alpha(render::render_display_list(turned, 0, 0, 80, 60, 1)), 255);
}

TEST_F(GlyphRunRender, RunWithoutUsableFontDrawsNothing) {
    DisplayList list = run_list(1, 0.35);
    std::get<draw::GlyphRun>(list.commands[0]).font = {};
    EXPECT_TRUE(all_zero(render::render_display_list(list, 0, 0, 80, 50, 1)));
    const std::vector<std::uint8_t> junk(64, 7);
    std::get<draw::GlyphRun>(list.commands[0]).font = {draw::make_font_data(junk), 0};
    EXPECT_TRUE(all_zero(render::render_display_list(list, 0, 0, 80, 50, 1)));
}

TEST(RenderDisplayList, DegenerateInputPaintsNothingAndSparesLaterCommands) {
    DisplayList list;
    list.commands.emplace_back(
        draw::FillPath{draw::rect_path({0, 0, 8, 8}), {0, 0, 0, 0, 0, 0}, {1, 0, 0, 1}, {}});
    list.commands.emplace_back(draw::FillPath{draw::rect_path({0, 0, 8, NAN}), {}, {1, 0, 0, 1}, {}});
    draw::StrokeStyle bad_dashes{.width = 2, .dashes = {0, 0, 0, 0}, .dash_count = 2};
    list.commands.emplace_back(draw::StrokePath{draw::rect_path({1, 1, 3, 3}), bad_dashes, {}, {0, 1, 0, 1}});
    fill(list, {4, 4, 8, 8}, {0, 0, 1, 1});
    const render::PixelBuffer buf = render::render_display_list(list, 0, 0, 8, 8, 1);
    EXPECT_EQ(at(buf, 0, 7).a, 0);   // both degenerate fills painted nothing
    EXPECT_EQ(at(buf, 1, 2).g, 255); // the dash pattern that cannot be used strokes solid
    EXPECT_EQ(at(buf, 5, 5).b, 255); // and what follows still renders
}

TEST(RenderDisplayList, ImageFillsItsSourceRectangle) {
    auto image = std::make_shared<draw::ImageData>();
    image->width = 2;
    image->height = 1;
    image->rgba = {255, 0, 0, 255, 0, 0, 128, 128}; // opaque red, half-transparent blue
    DisplayList list;
    list.commands.emplace_back(draw::Image{image, {}, {0, 0, 2, 1}, draw::Transform::translation(1, 1)});
    const render::PixelBuffer buf = render::render_display_list(list, 0, 0, 4, 3, 1);
    const Pixel red = at(buf, 1, 1), blue = at(buf, 2, 1);
    EXPECT_EQ(red.r, 255);
    EXPECT_EQ(red.a, 255);
    EXPECT_NEAR(blue.b, 128, 1);
    EXPECT_NEAR(blue.a, 128, 1);
    EXPECT_EQ(at(buf, 0, 0).a, 0);
    EXPECT_EQ(at(buf, 3, 1).a, 0);
}

// Culling, checked on the replay flags and with cached bounds that say more than the geometry.
std::vector<int> replayed(const DisplayList& list, std::uint32_t x, std::uint32_t y, std::uint16_t w,
                          std::uint16_t h, double scale, std::span<const Rect> bounds = {}) {
    const std::vector<bool> flags = render::commands_to_replay(list, x, y, w, h, scale, bounds);
    std::vector<int> out;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i])
            out.push_back(int(i));
    return out;
}

TEST(CommandsToReplay, LayerOutsideTheRegionIsSkippedWithItsNestedContent) {
    DisplayList list;
    fill(list, {0, 0, 10, 10}, {});                                                            // 0: visible
    list.commands.emplace_back(draw::PushLayer{draw::rect_path({100, 100, 110, 110}), {}, 1}); // 1
    fill(list, {0, 0, 10, 10}, {});                                                            // 2
    list.commands.emplace_back(draw::PushLayer{draw::rect_path({0, 0, 10, 10}), {}, 1});       // 3
    fill(list, {0, 0, 10, 10}, {});                                                            // 4
    list.commands.emplace_back(draw::PopLayer{});                                              // 5
    fill(list, {0, 0, 10, 10}, {});                                                            // 6
    fill(list, {0, 0, 10, 10}, {});                                                            // 7
    list.commands.emplace_back(draw::PopLayer{});                                              // 8
    fill(list, {0, 0, 10, 10}, {}); // 9: replay resumes
    EXPECT_EQ(replayed(list, 0, 0, 20, 20, 1), (std::vector<int>{0, 9}));
}

TEST(CommandsToReplay, LayerInsideWithContentOutsidePushesAndPops) {
    DisplayList list;
    fill(list, {0, 0, 8, 8}, {0, 1, 0, 1});
    list.commands.emplace_back(draw::PushLayer{draw::rect_path({0, 0, 8, 8}), {}, 0.5f});
    fill(list, {50, 50, 60, 60}, {1, 0, 0, 1});
    list.commands.emplace_back(draw::PopLayer{});
    EXPECT_EQ(replayed(list, 0, 0, 8, 8, 1), (std::vector<int>{0, 1, 3}));
    const Pixel p = at(render::render_display_list(list, 0, 0, 8, 8, 1), 4, 4);
    EXPECT_EQ(p.g, 255); // what was drawn before shows unchanged
    EXPECT_EQ(p.a, 255);
}

TEST(CommandsToReplay, TouchingBoundsAreReplayedAndScaleTwoRegionIsInLogicalPixels) {
    // Region (100, 40, 32, 32) at scale 2 is logical x 50..66, y 20..36.
    const std::vector<Rect> bounds = {
        {66, 20, 70, 30},     // 0: touches the right edge
        {66.001, 20, 70, 30}, // 1: just past it
        {40, 10, 50, 20},     // 2: touches the top-left corner
        {40, 10, 49.999, 20}, // 3: just left of it
        {55, 36, 60, 40},     // 4: touches the bottom
        {55, 36.001, 60, 40}, // 5: just below
        {0, 0, 1000, 1000},   // 6: covers everything
        {NAN, 0, 1000, 1000}, // 7: NaN is never visible
    };
    DisplayList list;
    for (std::size_t i = 0; i < bounds.size(); ++i)
        fill(list, {0, 0, 1, 1}, {});
    EXPECT_EQ(replayed(list, 100, 40, 32, 32, 2, bounds), (std::vector<int>{0, 2, 4, 6}));
}

TEST(CommandsToReplay, CachedBoundsDecideWhatIsPainted) {
    DisplayList list;
    fill(list, {0, 0, 4, 4}, {1, 1, 1, 1});
    const std::vector<Rect> elsewhere = {{100, 100, 110, 110}};
    EXPECT_TRUE(all_zero(render::render_display_list(list, 0, 0, 4, 4, 1, elsewhere)));
    EXPECT_FALSE(all_zero(render::render_display_list(list, 0, 0, 4, 4, 1)));
}

} // namespace
