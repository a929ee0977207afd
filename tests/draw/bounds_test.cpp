/*
 * Pins the boxes that path_bounds and draw_cmd_bounds return, and the push/pop check of
 * layers_balanced. Path boxes are compared in the path's own coordinates. Command boxes are first
 * carried through the command's transform and then widened by a margin, so the expected numbers
 * below are the mapped box plus that margin. Commands with nothing to draw give the zero box
 * without any margin.
 */
#include "draw/draw.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using draw::PathElement;
using draw::Rect;

// The tolerance absorbs rounding from curve extrema and transforms; tests whose numbers come out
// exact compare with EXPECT_EQ instead.
void expect_rect_near(const Rect& got, const Rect& want, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x0, want.x0, tolerance);
    EXPECT_NEAR(got.y0, want.y0, tolerance);
    EXPECT_NEAR(got.x1, want.x1, tolerance);
    EXPECT_NEAR(got.y1, want.y1, tolerance);
}

TEST(PathBounds, IncludesCurveExtremaButNotControlPoints) {
    // A cubic from (0, 0) to (10, 0) with both controls at height 8 peaks at 6, not at 8.
    const draw::Path cubic = {PathElement::move_to(0, 0), PathElement::curve_to({0, 8}, {10, 8}, {10, 0})};
    expect_rect_near(draw::path_bounds(cubic), {0, 0, 10, 6});
    // A quadratic with its control at (5, -10) peaks at -5.
    const draw::Path quad = {PathElement::move_to(0, 0), PathElement::quad_to({5, -10}, {10, 0})};
    expect_rect_near(draw::path_bounds(quad), {0, -5, 10, 0});
    // A squircle's box is its rectangle.
    expect_rect_near(draw::path_bounds(draw::squircle_path({3, 4, 50, 30}, 8)), {3, 4, 50, 30});
    // A path without a segment has the empty box at the origin.
    EXPECT_EQ(draw::path_bounds({PathElement::move_to(40, 50)}), (Rect{0, 0, 0, 0}));
    EXPECT_EQ(draw::path_bounds({}), (Rect{0, 0, 0, 0}));
}

TEST(DrawCmdBounds, EmptyCommandsGiveTheZeroBox) {
    EXPECT_EQ(draw::draw_cmd_bounds(draw::PopLayer{}), (Rect{0, 0, 0, 0}));
    // Size and stroke width are set on purpose: without a glyph they must not widen the box.
    draw::GlyphRun empty_run;
    empty_run.font_size = 14;
    empty_run.stroke_width = draw::GLYPH_STROKE_WIDTH;
    EXPECT_EQ(draw::draw_cmd_bounds(empty_run), (Rect{0, 0, 0, 0}));
}

TEST(DrawCmdBounds, LoneMoveToIsTheTwoPixelBoxAroundTheTranslation) {
    draw::FillPath fill{{PathElement::move_to(7, 9)}, draw::Transform::translation(30, 40), {}, {}};
    // The point (7, 9) does not count. The path's empty box at the origin moves to (30, 40) and
    // grows by 1 on each side.
    EXPECT_EQ(draw::draw_cmd_bounds(fill), (Rect{29, 39, 31, 41}));
}

TEST(DrawCmdBounds, StrokeGrowthScalesWithTheTransformButNeverShrinks) {
    struct Case {
        double scale;
        double growth;
    };
    // The growths fit 1 + width × max(scale, 1): scale 0.5 still gives 2, scale 2 gives 3. At 0.5
    // the box 5 to 10 becomes 3 to 12.
    for (const Case c : {Case{0.5, 2}, Case{1, 2}, Case{2, 3}}) {
        draw::StrokePath stroke{draw::rect_path({10, 10, 20, 20}),
                                draw::StrokeStyle{.width = 1},
                                draw::Transform::scaling(c.scale, c.scale),
                                {}};
        const double lo = 10 * c.scale, hi = 20 * c.scale;
        expect_rect_near(draw::draw_cmd_bounds(stroke),
                         {lo - c.growth, lo - c.growth, hi + c.growth, hi + c.growth});
    }
}

TEST(DrawCmdBounds, GlyphRunBoxSpansSizeAroundTheOrigins) {
    draw::DisplayList list;
    draw::push_glyph_run(list, {}, draw::Transform::identity(), {}, 14, {{5, 10, 20}});
    // The glyph sits at (10, 20) with size 14. The box reaches 14 + 1.35 to the left and below,
    // and 21 + 1.35 to the right and above.
    expect_rect_near(draw::draw_cmd_bounds(list.commands[0]), {-5.35, -2.35, 32.35, 35.35});
}

TEST(DrawCmdBounds, TransformedBoxesUseAllFourCornersAndLayersAndImagesGrowByOne) {
    // A quarter turn maps the box (0, 0)–(10, 4) to (−4, 0)–(0, 10).
    draw::PushLayer layer{draw::rect_path({0, 0, 10, 4}), {0, 1, -1, 0, 0, 0}, 0.5f};
    expect_rect_near(draw::draw_cmd_bounds(layer), {-5, -1, 1, 11});
    draw::Image image{nullptr, {}, {0, 0, 16, 8}, draw::Transform::translation(100, 0)};
    // The 16 × 8 rectangle lands on (100, 0)–(116, 8) before it grows by 1; no pixels are needed
    // for that.
    expect_rect_near(draw::draw_cmd_bounds(image), {99, -1, 117, 9});
}

TEST(DrawCmdBounds, NaNCoordinatesAreIgnoredByTheMinimaAndMaxima) {
    const draw::FillPath fill{
        {PathElement::move_to(NAN, 0), PathElement::line_to(10, 10), PathElement::line_to(20, 5)},
        draw::Transform::identity(),
        {},
        {}};
    // Only the NaN itself drops out: x spans 10 to 20, while the same point's y of 0 still sets
    // the top, which grows to -1.
    expect_rect_near(draw::draw_cmd_bounds(fill), {9, -1, 21, 11});
}

TEST(LayersBalanced, DetectsUnmatchedLayers) {
    draw::DisplayList list;
    EXPECT_TRUE(draw::layers_balanced(list));
    list.commands.emplace_back(draw::PushLayer{});
    EXPECT_FALSE(draw::layers_balanced(list));
    list.commands.emplace_back(draw::PopLayer{});
    EXPECT_TRUE(draw::layers_balanced(list));
    // One push and two pops: a pop without an open layer counts as unbalanced, just like the push
    // left open above.
    list.commands.emplace_back(draw::PopLayer{});
    EXPECT_FALSE(draw::layers_balanced(list));
}

} // namespace
