// The rasteriser paints what it knows how to paint exactly straight into the pixels: rectangle
// fills, glyph runs, fills and strokes it has made before, and layers whose first command covers
// their clip's box. Each case is rendered whole both ways, directly and with every command painted
// by the vector rasteriser, and must come out byte for byte the same.
#include "render/box_fill.h"
#include "render/pixel_ops.h"
#include "render/rasterise.h"

#include "test_font.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cstring>
#include <random>
#include <string>

namespace {

using draw::DisplayList;
using draw::Rect;
using draw::Rgba;

void fill(DisplayList& list, const draw::Path& path, Rgba colour, draw::Transform t = {},
          draw::FillRule rule = draw::FillRule::NonZero) {
    list.commands.emplace_back(draw::FillPath{path, t, colour, rule});
}

// A background that is neither empty nor uniform: stripes of opaque and translucent colours.
void stripes(DisplayList& list, double width, double height) {
    for (int i = 0; i * 7.0 < width; ++i)
        fill(list, draw::rect_path({i * 7.0, 0, i * 7.0 + 4.5, height}),
             {float(i % 3) / 2, 0.4f, float(i % 5) / 4, i % 2 ? 1.0f : 0.55f});
    for (int j = 0; j * 9.0 < height; ++j)
        fill(list, draw::rect_path({0, j * 9.0 + 2, width, j * 9.0 + 5.25}), {0.9f, 0.2f, 0.6f, 0.3f});
}

// Colours the rasteriser treats differently: opaque, translucent, a hair below opaque that it still
// rounds to opaque, a hair above clear that it rounds to clear, and a tiny premultiplied channel
// where the two roundings of its blends part.
const Rgba COLOURS[] = {{0.2f, 0.5f, 0.7f, 1},      {0.7f, 0.1f, 0.3f, 0.4f},  {0.3f, 0.9f, 0.4f, 0.9961f},
                        {0.5f, 0.5f, 0.5f, 0.001f}, {0.01f, 0.0f, 0.0f, 0.5f}, {1, 1, 1, 0.0234f}};

// The list rendered whole at the scale, directly (three times, so that kept coverage is used) and
// through the vector rasteriser; the number of bytes that differ.
std::size_t differing_bytes(const DisplayList& list, int width, int height, double scale) {
    const auto w = std::uint16_t(width * scale), h = std::uint16_t(height * scale);
    std::vector<std::uint8_t> reference(std::size_t(w) * h * 4, 0);
    render::render_through_vector_rasteriser(list, 0, 0, w, h, scale, {}, reference.data(), w * 4);
    std::size_t most = 0;
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<std::uint8_t> direct(reference.size(), 0);
        render::render_display_list_argb32(list, 0, 0, w, h, scale, {}, direct.data(), w * 4);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < direct.size(); ++i)
            differing += direct[i] != reference[i];
        most = std::max(most, differing);
    }
    return most;
}

// Edges on whole pixels, just off them, in the middle, both in one pixel, and past the surface.
const Rect BOXES[] = {
    {2, 3, 12, 9},        {2.1, 3.9, 11.3, 8.02}, {4.5, 4.5, 5.25, 5.75},  {6.2, 1.1, 6.9, 12.6},
    {-3.4, -2, 9.7, 4.4}, {10.6, 8.3, 31, 30},    {0.004, 0.5, 15.996, 1}, {7, 7, 7, 12},
};

TEST(DirectPaint, RectangleFillsMatchTheVectorRasteriser) {
    for (const double scale : {1.0, 1.5, 2.0}) {
        for (const Rect& box : BOXES) {
            for (const Rgba& colour : COLOURS) {
                for (const draw::Transform& t :
                     {draw::Transform{}, draw::Transform{1.25, 0, 0, -0.75, 0.3, 14.1}}) {
                    DisplayList list;
                    stripes(list, 16, 16);
                    fill(list, draw::rect_path(box), colour, t);
                    // The same box as the first paint of a fresh, clear group (a translucent layer),
                    // where the rasteriser blends translucent colours another way.
                    list.commands.emplace_back(
                        draw::PushLayer{draw::squircle_path({1, 1, 15, 15}, 3), {}, 0.7f});
                    fill(list, draw::rect_path(box), colour, t);
                    fill(list, draw::rect_path({3, 3, 6.5, 6.5}), {0.1f, 0.2f, 0.3f, 0.6f});
                    list.commands.emplace_back(draw::PopLayer{});
                    EXPECT_EQ(differing_bytes(list, 16, 16, scale), 0u)
                        << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1 << " alpha " << colour.a
                        << " ×" << scale;
                }
            }
        }
    }
}

// Shapes whose coverage is kept from one render to the next: smooth-cornered rectangles at whole
// and fractional places, a ring with a hole under the even-odd rule, a quadratic curve, and
// strokes; opaque and translucent, over a striped background.
TEST(DirectPaint, KeptFillsAndStrokesMatchTheVectorRasteriser) {
    draw::Path ring = draw::squircle_path({1, 1, 39, 29}, 8);
    const draw::Path hole = draw::squircle_path({2.5, 2.5, 37.5, 27.5}, 6.5);
    ring.insert(ring.end(), hole.begin(), hole.end());
    const draw::Path quad = {draw::PathElement::move_to(5, 5), draw::PathElement::quad_to({20, 30}, {35, 5}),
                             draw::PathElement::close()};
    const draw::Path wave = {draw::PathElement::move_to(6, 20),
                             draw::PathElement::quad_to({12, 10}, {30, 24})};
    for (const double scale : {1.0, 2.0}) {
        for (const Rgba& colour : COLOURS) {
            DisplayList list;
            stripes(list, 40, 30);
            fill(list, draw::squircle_path({3, 3, 20, 17}, 6), colour);
            fill(list, draw::squircle_path({17.3, 9.6, 37.8, 27.1}, 5), colour);
            fill(list, ring, colour, {}, draw::FillRule::EvenOdd);
            fill(list, quad, colour, draw::Transform::translation(0.25, 0.5));
            list.commands.emplace_back(draw::StrokePath{wave, {.width = 1.3}, {}, colour});
            list.commands.emplace_back(draw::StrokePath{draw::squircle_path({8, 8, 24, 22}, 4),
                                                        {.width = 2.25, .join = draw::LineJoin::Miter},
                                                        {},
                                                        colour});
            EXPECT_EQ(differing_bytes(list, 40, 30, scale), 0u) << "alpha " << colour.a << " ×" << scale;
        }
    }
}

// Layers with a curved clip: drawn straight onto the surface when their first command paints the
// clip's box opaquely (whole, or only the part inside the surface), in a group otherwise; nested,
// and with content reaching past the clip.
TEST(DirectPaint, LayersMatchTheVectorRasteriser) {
    struct Case {
        std::string name;
        Rect clip;
        Rect first;
        Rgba first_colour;
    };
    const Case cases[] = {
        {"first paints the box", {4, 4, 36, 26}, {4, 4, 36, 26}, {0.1f, 0.1f, 0.1f, 1}},
        {"first reaches past the box", {4.5, 3.25, 35.5, 26.75}, {0, 0, 40, 30}, {0.1f, 0.3f, 0.1f, 1}},
        {"first is translucent", {4, 4, 36, 26}, {4, 4, 36, 26}, {0.1f, 0.1f, 0.1f, 0.8f}},
        {"first leaves a gap", {4, 4, 36, 26}, {5, 4, 36, 26}, {0.1f, 0.1f, 0.1f, 1}},
        {"clip past the surface", {-6, 10, 30, 40}, {-6, 10, 30, 40}, {0.6f, 0.2f, 0.1f, 1}},
    };
    for (const double scale : {1.0, 2.0}) {
        for (const Case& c : cases) {
            DisplayList list;
            stripes(list, 40, 30);
            list.commands.emplace_back(draw::PushLayer{draw::squircle_path(c.clip, 7), {}, 1});
            fill(list, draw::rect_path(c.first), c.first_colour);
            for (int i = 0; i < 6; ++i)
                fill(list, draw::rect_path({2 + i * 6.1, 2 + i * 3.3, 7 + i * 6.1, 9 + i * 3.3}),
                     {0.9f, float(i) / 6, 0.2f, i % 2 ? 1.0f : 0.5f});
            fill(list, draw::squircle_path({10, 8, 30, 22}, 4), {1, 1, 1, 0.35f});
            list.commands.emplace_back(draw::PushLayer{draw::squircle_path({14, 6, 38, 20}, 5), {}, 1});
            fill(list, draw::rect_path({14, 6, 38, 20}), {0.2f, 0.6f, 0.9f, 1});
            fill(list, draw::rect_path({20, 0, 24, 30}), {1, 0.9f, 0, 0.5f});
            list.commands.emplace_back(draw::PopLayer{});
            list.commands.emplace_back(draw::PopLayer{});
            EXPECT_EQ(differing_bytes(list, 40, 30, scale), 0u) << c.name << " ×" << scale;
        }
    }
}

// A region that a later command, or a layer opening with one, paints over opaquely is rendered from
// that command on; what it hides must not show. The regions lie inside the layer's clip, away from
// its curved edges, and under an opaque rectangle drawn late, at whole and fractional places.
TEST(DirectPaint, RegionsPaintedOverLaterMatchTheVectorRasteriser) {
    DisplayList list;
    stripes(list, 60, 40);
    fill(list, draw::squircle_path({2, 2, 58, 38}, 9), {0.3f, 0.3f, 0.3f, 1});
    list.commands.emplace_back(draw::PushLayer{draw::squircle_path({4, 4, 40, 36}, 6), {}, 1});
    fill(list, draw::rect_path({4, 4, 40, 36}), {0.1f, 0.1f, 0.1f, 1});
    for (int i = 0; i < 9; ++i)
        fill(list,
             draw::rect_path(
                 {5 + (i % 3) * 11.5, 5 + (i / 3) * 10.25, 15 + (i % 3) * 11.5, 14 + (i / 3) * 10.25}),
             {0.9f, 0.3f, float(i) / 9, i % 4 ? 1.0f : 0.5f});
    list.commands.emplace_back(draw::PopLayer{});
    // A translucent layer opening with an opaque fill hides nothing.
    list.commands.emplace_back(draw::PushLayer{draw::squircle_path({41, 4, 59, 32}, 5), {}, 0.6f});
    fill(list, draw::rect_path({41, 4, 59, 32}), {0.2f, 0.8f, 0.4f, 1});
    list.commands.emplace_back(draw::PopLayer{});
    fill(list, draw::rect_path({42.5, 32.25, 57, 39.5}), {0.8f, 0.6f, 0.1f, 1});
    fill(list, draw::rect_path({44, 12, 50, 36}), {1, 1, 1, 0.5f});
    struct Region {
        int x, y, w, h; // logical pixels
    };
    const Region regions[] = {
        {10, 10, 6, 6},  // in the opaque layer, over its cells
        {8, 8, 28, 24},  // the layer's inside
        {18, 17, 4, 4},  // inside a translucent cell
        {44, 8, 10, 20}, // inside the translucent layer
        {43, 33, 13, 6}, // under the late opaque rectangle, and the translucent one over it
        {45, 34, 3, 2},  // the same, under the translucent rectangle only
        {0, 0, 60, 40},  // everything, where no command paints over all of it
    };
    for (const double scale : {1.0, 2.0}) {
        for (const Region& r : regions) {
            const auto x = std::uint32_t(r.x * scale), y = std::uint32_t(r.y * scale);
            const auto w = std::uint16_t(r.w * scale), h = std::uint16_t(r.h * scale);
            std::vector<std::uint8_t> direct(std::size_t(w) * h * 4, 0), reference(direct.size(), 0);
            render::render_display_list_argb32(list, x, y, w, h, scale, {}, direct.data(), w * 4);
            render::render_through_vector_rasteriser(list, x, y, w, h, scale, {}, reference.data(), w * 4);
            EXPECT_EQ(direct, reference) << r.x << " " << r.y << " " << r.w << " " << r.h << " ×" << scale;
            // Handed memory that holds anything, the rasteriser clears what it does not paint over.
            std::vector<std::uint8_t> any(direct.size(), 0xA5);
            render::render_display_list_argb32(list, x, y, w, h, scale, {}, any.data(), w * 4,
                                               render::RegionStart::Any);
            EXPECT_EQ(any, reference) << "from anything: " << r.x << " " << r.y << " ×" << scale;
        }
    }
}

// A window's background under what a window draws over it: opaque and translucent rectangles and
// shapes, a glyph run, a layer opening with an opaque fill and one opening with a translucent
// fill. Rendered whole, as large as a window's frame.
TEST(DirectPaint, AWindowLikeFrameMatchesTheVectorRasteriser) {
    for (const double scale : {1.0, 2.0}) {
        DisplayList list;
        fill(list, draw::squircle_path({0, 0, 120, 90}, 12), {0.08f, 0.08f, 0.09f, 1});
        fill(list, draw::rect_path({10.5, 60.25, 40, 85}), {0.7f, 0.2f, 0.2f, 0.5f}); // translucent, under
        list.commands.emplace_back(draw::GlyphRun{{{render_test::glyph_of(U'Q'), 14, 80}},
                                                  render_test::test_font(),
                                                  {},
                                                  {1, 1, 1, 1},
                                                  draw::GLYPH_STROKE_WIDTH,
                                                  20});
        list.commands.emplace_back(draw::PushLayer{draw::squircle_path({6, 6, 70, 50}, 8), {}, 1});
        fill(list, draw::rect_path({6, 6, 70, 50}), {0.1f, 0.1f, 0.1f, 1});
        fill(list, draw::rect_path({20, 20, 30, 30}), {0.9f, 0.6f, 0.1f, 1});
        list.commands.emplace_back(draw::PopLayer{});
        list.commands.emplace_back(draw::PushLayer{draw::squircle_path({80, 60, 116, 86}, 6), {}, 1});
        fill(list, draw::rect_path({80, 60, 116, 86}), {0.1f, 0.5f, 0.1f, 0.5f});
        list.commands.emplace_back(draw::PopLayer{});
        for (int p = 0; p < 2; ++p)
            fill(list, draw::squircle_path({76 + p * 0.25, 8 + p * 25.5, 112, 30 + p * 25.5}, 6),
                 {0.2f, 0.4f, 0.8f, 1});
        fill(list, draw::rect_path({8.5, 58.5, 38, 70}), {0.3f, 0.7f, 0.3f, 1}); // opaque, over
        fill(list, draw::rect_path({50, 55, 70, 80}), {0.9f, 0.9f, 0.2f, 0.4f}); // translucent, over
        fill(list, draw::squircle_path({42, 60, 68, 86}, 5), {1, 1, 1, 0.6f});   // translucent shape
        EXPECT_EQ(differing_bytes(list, 120, 90, scale), 0u) << "×" << scale;
    }
}

TEST(DirectPaint, GlyphRunsMatchTheVectorRasteriser) {
    const std::uint32_t a = render_test::glyph_of(U'a'), g = render_test::glyph_of(U'g'),
                        w = render_test::glyph_of(U'W');
    ASSERT_NE(a, 0u);
    for (const double scale : {1.0, 2.0}) {
        for (const Rgba& colour : COLOURS) {
            DisplayList list;
            stripes(list, 60, 30);
            const std::vector<draw::Glyph> glyphs = {{a, 2.3f, 20}, {g, 9.1f, 20.6f}, {w, 15.8f, 19.2f}};
            list.commands.emplace_back(
                draw::GlyphRun{glyphs, render_test::test_font(), {}, colour, draw::GLYPH_STROKE_WIDTH, 14});
            list.commands.emplace_back(draw::GlyphRun{
                glyphs, render_test::test_font(), draw::Transform::translation(28.4, 3.7), colour, 0, 21});
            // A run as the first paint of a clear group.
            list.commands.emplace_back(draw::PushLayer{draw::rect_path({0, 0, 60, 30}), {}, 0.6f});
            list.commands.emplace_back(draw::GlyphRun{glyphs, render_test::test_font(),
                                                      draw::Transform::translation(20, 6), colour, 0.35, 16});
            list.commands.emplace_back(draw::PopLayer{});
            EXPECT_EQ(differing_bytes(list, 60, 30, scale), 0u) << "alpha " << colour.a << " ×" << scale;
        }
    }
}

// The pixel arithmetic on its own, against the vector rasteriser filling one box over one pixel:
// every coverage the box path gives, for colours and pixels of every kind.
TEST(DirectPaint, BlendingMatchesTheVectorRasteriserPixelForPixel) {
    std::mt19937 random(7);
    const auto premultiplied = [&] {
        const std::uint32_t alpha = random() % 4 == 0 ? 255 : random() % 256;
        const auto channel = [&] { return alpha == 0 ? 0u : std::uint32_t(random() % (alpha + 1)); };
        return alpha << 24 | channel() << 16 | channel() << 8 | channel();
    };
    int cases = 0;
    for (const Rgba& colour : COLOURS) {
        const render::SolidColour solid = render::solid_colour(colour, colour.a);
        for (int covered = 1; covered <= 256; covered += 5) {
            for (int k = 0; k < 8; ++k) {
                std::uint32_t pixels[2] = {premultiplied(), premultiplied()};
                const std::uint32_t before = pixels[0];
                // A box over the top `covered` 256ths of the first pixel's row, the whole width.
                cairo_surface_t* s = cairo_image_surface_create_for_data(
                    reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, 2, 1, 8);
                cairo_t* cr = cairo_create(s);
                cairo_move_to(cr, 0, 0);
                cairo_line_to(cr, 1, 0);
                cairo_line_to(cr, 1, covered / 256.0);
                cairo_line_to(cr, 0, covered / 256.0);
                cairo_close_path(cr);
                cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, colour.a);
                cairo_fill(cr);
                cairo_destroy(cr);
                cairo_surface_destroy(s);
                std::uint32_t mine = before;
                if (!solid.invisible)
                    render::fill_box({&mine, 1, 1, 1}, {0, 0, 256, covered}, solid.pixel,
                                     render::blend_for(solid, false));
                EXPECT_EQ(mine, pixels[0]) << std::hex << "before " << before << " alpha " << colour.a
                                           << std::dec << " covered " << covered;
                ++cases;
            }
        }
    }
    EXPECT_GT(cases, 1000);
}

} // namespace
