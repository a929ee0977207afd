/*
 * Checks the arithmetic that turns drawn boxes into dirty tiles and pixel rectangles, and the
 * comparisons that decide which commands changed or must be replayed. Boxes hold two corners in
 * logical units and are multiplied by a scale, while a DirtyRect holds a corner, a width and a
 * height in device pixels. Tiles are 32 device pixels square and numbered row by row from the top
 * left. The larger tests loop over a table of cases and print the failing one, so a new case is
 * one more row.
 */
#include "render/summary.h"
#include "render/tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using render::DirtyRect;

// Starts from a fresh grid on each call, so marks never add up between expectations. The indices
// returned are row × columns + column, with 8 columns at the default size.
std::vector<std::int32_t> marked(const draw::Rect& bounds, double scale, std::uint32_t w = 256,
                                 std::uint32_t h = 128) {
    render::TileGrid grid = render::make_tile_grid(w, h);
    render::mark_tiles(grid, bounds, scale);
    return render::dirty_tile_indices(grid.flags);
}

// 100 / 32 is 3.125 and 33 / 32 just over 1, so both round up to 4 columns and 2 rows; a partial
// tile still needs its own flag.
TEST(TileGrid, HasCeilingColumnsAndRows) {
    const render::TileGrid grid = render::make_tile_grid(100, 33);
    EXPECT_EQ(grid.columns, 4u);
    EXPECT_EQ(grid.rows, 2u);
    EXPECT_EQ(grid.flags.size(), 8u);
}

TEST(MarkTiles, CoversTheScaledBoxAndTheTileHoldingItsFarEdge) {
    // 256 × 128 has 8 columns and 4 rows.
    EXPECT_EQ(marked({1, 1, 9, 9}, 1), (std::vector<std::int32_t>{0}));
    // The far edge counts as part of the box here: x1 = 32 falls in column 32 / 32 = 1, so tile 1
    // is marked although the box covers none of its area.
    EXPECT_EQ(marked({0, 0, 32, 8}, 1), (std::vector<std::int32_t>{0, 1})); // ends on a tile edge
    // Scaled, the box runs from 20 to 40 on both axes, which crosses from tile 0 into tile 1 each
    // way; the second row starts at index 8.
    EXPECT_EQ(marked({10, 10, 20, 20}, 2), (std::vector<std::int32_t>{0, 1, 8, 9}));
    // The near corner lies in column 250 / 32 = 7 and row 120 / 32 = 3, and 3 × 8 + 7 = 31 is the
    // last tile.
    EXPECT_EQ(marked({250, 120, 400, 400}, 1), (std::vector<std::int32_t>{31})); // clipped to the grid
    EXPECT_EQ(marked({-50, -50, 5, 5}, 1), (std::vector<std::int32_t>{0}));      // clamped at 0
    EXPECT_TRUE(marked({5, 5, 5, 40}, 1).empty());                               // zero area
    EXPECT_TRUE(marked({0, 0, 0, 0}, 1).empty());
    EXPECT_TRUE(marked({300, 10, 310, 20}, 1).empty());                       // wholly outside the grid
    // The NaN edge acts as column 0 and the far edge gives 40 / 32 = 1. A test written as "skip
    // unless the area is above zero" would drop this box, since comparisons with NaN are false.
    EXPECT_EQ(marked({NAN, 0, 40, 8}, 1), (std::vector<std::int32_t>{0, 1})); // a NaN area marks
}

TEST(DirtyTileIndices, ListsTheSetFlagsAscending) {
    const std::vector<std::uint8_t> flags = {0, 1, 0, 0, 1, 1};
    EXPECT_EQ(render::dirty_tile_indices(flags), (std::vector<std::int32_t>{1, 4, 5}));
    EXPECT_TRUE(render::dirty_tile_indices(std::vector<std::uint8_t>(6, 0)).empty());
}

// Tiles first join along a row, then a run joins the one above it when both start and end in the
// same columns.
TEST(MergeDirtyTiles, MergesRunsAndStacksEqualRuns) {
    render::TileGrid grid = render::make_tile_grid(128, 96); // 4 × 3
    // Holds the grid by reference, so it also writes to the new grid assigned below.
    auto set = [&grid](std::uint32_t col, std::uint32_t row) { grid.flags[row * grid.columns + col] = 1; };
    set(2, 0);
    set(2, 1);
    // Column 2 starts at 2 × 32 = 64, and two stacked tiles make the height 64.
    EXPECT_EQ(render::merge_dirty_tiles(grid, 128, 96), (std::vector<DirtyRect>{{64, 0, 32, 64}}));

    grid = render::make_tile_grid(128, 96);
    set(0, 0);
    set(1, 0);
    set(0, 1);
    set(1, 1);
    set(2, 1);
    // The upper run is two tiles wide and the lower one three, so they stay apart: stacking them
    // would repaint the clean tile at column 2 of row 0.
    EXPECT_EQ(render::merge_dirty_tiles(grid, 128, 96),
              (std::vector<DirtyRect>{{0, 0, 64, 32}, {0, 32, 96, 32}}));
}

TEST(MergeDirtyTiles, ClipsToTheWindowEdges) {
    // 100 × 40: four columns, the last 4 pixels wide, and a second row 8 pixels high.
    render::TileGrid grid = render::make_tile_grid(100, 40);
    // Both flags are in column 3: with four columns, index 4 + 3 is the tile just below index 3.
    grid.flags[3] = 1;
    grid.flags[4 + 3] = 1;
    // Whole tiles would reach 128 × 64; the rectangle stops at 100 − 96 = 4 pixels wide and 32 + 8
    // = 40 high.
    EXPECT_EQ(render::merge_dirty_tiles(grid, 100, 40), (std::vector<DirtyRect>{{96, 0, 4, 40}}));
}

// A fingerprint must be equal for equal commands, but equal fingerprints don't prove the commands
// equal: strokes that differ just in their join share one, while same_command tells them apart.
// Code that needs certainty has to compare the commands themselves.
TEST(Fingerprint, FollowsWhatPaintsAndIgnoresFixedStrokeDetails) {
    const draw::Path path = draw::rect_path({0, 0, 10, 10});
    const draw::FillPath fill{path, {}, {1, 0, 0, 1}, {}};
    draw::FillPath recoloured = fill;
    recoloured.colour.g = 0.5f;
    draw::FillPath even_odd = fill;
    even_odd.rule = draw::FillRule::EvenOdd;
    EXPECT_EQ(render::fingerprint_command(fill), render::fingerprint_command(draw::FillPath(fill)));
    EXPECT_NE(render::fingerprint_command(fill), render::fingerprint_command(recoloured));
    EXPECT_NE(render::fingerprint_command(fill), render::fingerprint_command(even_odd));

    const draw::StrokePath stroke{path, {.width = 2}, {}, {1, 0, 0, 1}};
    draw::StrokePath mitred = stroke;
    mitred.style.join = draw::LineJoin::Miter;
    draw::StrokePath wider = stroke;
    wider.style.width = 3;
    EXPECT_EQ(render::fingerprint_command(stroke), render::fingerprint_command(mitred));
    EXPECT_NE(render::fingerprint_command(stroke), render::fingerprint_command(wider));
    EXPECT_NE(render::fingerprint_command(stroke), render::fingerprint_command(fill));

    // Both fonts are made from empty data, so the difference found below comes from which font
    // data object a run refers to, not from its bytes.
    const draw::GlyphRun run{{{3, 1, 2}}, {draw::make_font_data({}), 0}, {}, {1, 1, 1, 1}, 0.35, 14};
    draw::GlyphRun other_font = run;
    other_font.font.data = draw::make_font_data({});
    draw::GlyphRun moved = run;
    moved.glyphs[0].x = 1.5f;
    EXPECT_NE(render::fingerprint_command(run), render::fingerprint_command(other_font));
    EXPECT_NE(render::fingerprint_command(run), render::fingerprint_command(moved));

    // Push and Pop have their own kinds so that later steps can treat layer commands differently
    // from painting ones, which give None.
    EXPECT_EQ(render::summarise_command(draw::PushLayer{}).layer, render::LayerKind::Push);
    EXPECT_EQ(render::summarise_command(draw::PopLayer{}).layer, render::LayerKind::Pop);
    EXPECT_EQ(render::summarise_command(fill).layer, render::LayerKind::None);
}

} // namespace

namespace {

// The far pixel ⌈x1⌉ is included, so sizes are one larger than in pixels_of unless clipped. For x
// from 1.5 to 9.25 the pixels are 1 to 10, a width of 10; for y from 2 to 9 they are 2 to 9, a
// height of 8.
TEST(DamageOf, TheDevicePixelsInsideTheMarkedTiles) {
    struct Case {
        draw::Rect bounds;
        double scale;
        std::optional<DirtyRect> damage;
    };
    // At scale 2 the first box spans 3 to 18.5 and 4 to 18, so the pixels are 3 to 19 and 4 to 18,
    // giving 17 × 15. Non-finite bounds give no rectangle, so a caller can't read nullopt as
    // "nothing was drawn".
    const std::vector<Case> cases = {
        {{1.5, 2, 9.25, 9}, 1, DirtyRect{1, 2, 10, 8}},    // ⌊x0⌋ to ⌈x1⌉ included
        {{1.5, 2, 9.25, 9}, 2, DirtyRect{3, 4, 17, 15}},   // at scale 2
        {{-5, -5, 4, 4}, 1, DirtyRect{0, 0, 5, 5}},        // clipped at 0
        {{90, 30, 120, 60}, 1, DirtyRect{90, 30, 10, 10}}, // clipped to 100 × 40
        {{5, 5, 5, 40}, 1, std::nullopt},                  // zero area
        {{0, 0, NAN, 8}, 1, std::nullopt},                 // not finite
        {{0, 0, INFINITY, 8}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render::damage_of(c.bounds, c.scale, 100, 40), c.damage)
            << c.bounds.x0 << " " << c.bounds.y0 << " " << c.bounds.x1 << " " << c.bounds.y1 << " ×"
            << c.scale;
        // Always inside the tiles that the same bounds mark.
        if (const std::optional<DirtyRect> d = c.damage) {
            // Checks the first and last pixel of the rectangle. That is enough while mark_tiles
            // marks a solid block of tiles, since the block holding two opposite corners holds all
            // between them.
            render::TileGrid grid = render::make_tile_grid(100, 40);
            render::mark_tiles(grid, c.bounds, c.scale);
            for (const DirtyRect& corner :
                 {DirtyRect{d->x, d->y, 1, 1}, DirtyRect{d->x + d->w - 1, d->y + d->h - 1, 1, 1}})
                EXPECT_EQ(grid.flags[std::size_t(corner.y / 32) * grid.columns + std::size_t(corner.x / 32)],
                          1);
        }
    }
}

// Here ⌈x1⌉ is one past the last pixel, so x from 1.5 to 9.25 gives 10 − 1 = 9 columns and y from
// 2 to 9 gives 7 rows. Swapping this with damage_of would shift the far edges by a pixel.
TEST(PixelsOf, TheDevicePixelsTheBoxMeets) {
    struct Case {
        draw::Rect box;
        double scale;
        std::optional<DirtyRect> pixels;
    };
    const std::vector<Case> cases = {
        {{1.5, 2, 9.25, 9}, 1, DirtyRect{1, 2, 9, 7}},     // ⌊x0⌋ up to ⌈x1⌉, not included
        {{1.5, 2, 9.25, 9}, 2, DirtyRect{3, 4, 16, 14}},   // at scale 2
        {{-5, -5, 4, 4}, 1, DirtyRect{0, 0, 4, 4}},        // clipped at 0
        {{90, 30, 120, 60}, 1, DirtyRect{90, 30, 10, 10}}, // clipped to 100 × 40
        {{5, 5, 5, 40}, 1, std::nullopt},                  // zero area
        {{0, 0, NAN, 8}, 1, std::nullopt},                 // not finite
        {{0, 0, INFINITY, 8}, 1, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::pixels_of(c.box, c.scale, 100, 40), c.pixels)
            << c.box.x0 << " " << c.box.y0 << " " << c.box.x1 << " " << c.box.y1 << " ×" << c.scale;
}

// The answer depends on the command's type, the path's shape and its transform together; a
// rectangle passes only while the transform scales and moves it.
TEST(IsBoxFill, OnlyAxisAlignedRectanglesAreBoxFills) {
    using draw::PathElement;
    const draw::Rect box{1.5, 2.25, 9, 7};
    // The last corner is at x = 2 instead of 1, so the left side leans.
    const draw::Path slanted = {PathElement::move_to(1, 1), PathElement::line_to(9, 1),
                                PathElement::line_to(9, 7), PathElement::line_to(2, 7), PathElement::close()};
    // Comes back to its start with a line but has no close element, and that alone makes it no box
    // fill.
    const draw::Path unclosed = {PathElement::move_to(1, 1), PathElement::line_to(9, 1),
                                 PathElement::line_to(9, 7), PathElement::line_to(1, 7),
                                 PathElement::line_to(1, 1)};
    struct Case {
        const char* what;
        draw::DrawCmd command;
        bool box_fill;
    };
    // The rotated case is a quarter turn, whose sides are still axis-aligned, yet it is refused:
    // non-zero off-diagonal terms rule a fill out.
    const std::vector<Case> cases = {
        {"a rectangle", draw::FillPath{draw::rect_path(box), {}, {}, {}}, true},
        {"scaled and moved", draw::FillPath{draw::rect_path(box), {2, 0, 0, 3, 5, 7}, {}, {}}, true},
        {"rotated", draw::FillPath{draw::rect_path(box), {0, 1, -1, 0, 0, 0}, {}, {}}, false},
        {"sheared", draw::FillPath{draw::rect_path(box), {1, 0, 0.5, 1, 0, 0}, {}, {}}, false},
        {"a slanted side", draw::FillPath{slanted, {}, {}, {}}, false},
        {"not closed", draw::FillPath{unclosed, {}, {}, {}}, false},
        {"a rounded rectangle", draw::FillPath{draw::squircle_path(box, 2), {}, {}, {}}, false},
        {"a stroke", draw::StrokePath{draw::rect_path(box), {}, {}, {}}, false},
        {"a layer", draw::PushLayer{draw::rect_path(box), {}, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::is_box_fill(c.command), c.box_fill) << c.what;
}

// Two rectangles join when their bounding box has at most slack pixels more than their two areas
// added. The neighbours span 22 × 10 = 220 pixels against 200, so a slack of 20 joins them and 19
// does not.
TEST(GroupIntoPasses, NearbyRectanglesShareTheirBoundingBox) {
    struct Case {
        const char* what;
        std::vector<DirtyRect> rects;
        std::int64_t slack;
        std::vector<DirtyRect> passes;
    };
    // In the grown box case the first two rectangles would waste 400 − 200 = 200 pixels and stay
    // apart. The third fills the gap, 300 − 300 = 0, and the box grown to 30 wide then takes the
    // second, 400 − 400 = 0. One sweep without looking back would miss it.
    const std::vector<Case> cases = {
        {"none", {}, 100, {}},
        {"overlapping copies", {{0, 0, 10, 10}, {0, 0, 10, 10}}, 0, {{0, 0, 10, 10}}},
        {"neighbours within the slack", {{0, 0, 10, 10}, {12, 0, 10, 10}}, 20, {{0, 0, 22, 10}}},
        {"neighbours beyond it", {{0, 0, 10, 10}, {12, 0, 10, 10}}, 19, {{0, 0, 10, 10}, {12, 0, 10, 10}}},
        {"far apart", {{0, 0, 10, 10}, {500, 500, 10, 10}}, 1000, {{0, 0, 10, 10}, {500, 500, 10, 10}}},
        {"a grown box takes one it passed",
         {{0, 0, 10, 10}, {30, 0, 10, 10}, {10, 0, 20, 10}},
         0,
         {{0, 0, 40, 10}}},
        {"empty rectangles are dropped", {{0, 0, 0, 10}, {5, 5, 10, 0}}, 100, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::group_into_passes(c.rects, c.slack), c.passes) << c.what;
}

// Far edges are exclusive, so rectangles that share an edge have no pixel in common and give
// nullopt, not a rectangle of zero width. The first case keeps x 5 to 10 and y 2 to 6.
TEST(Intersection, ThePixelsBothRectanglesHold) {
    struct Case {
        DirtyRect a, b;
        std::optional<DirtyRect> both;
    };
    const std::vector<Case> cases = {
        {{0, 0, 10, 10}, {5, 2, 10, 4}, DirtyRect{5, 2, 5, 4}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, DirtyRect{2, 2, 3, 3}}, // one inside the other
        {{0, 0, 10, 10}, {10, 0, 5, 10}, std::nullopt},        // sharing only an edge
        {{0, 0, 10, 10}, {3, 20, 5, 5}, std::nullopt},         // apart
        {{0, 0, 10, 10}, {3, 3, 0, 5}, std::nullopt},          // empty
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render::intersection(c.a, c.b), c.both) << c.b.x << " " << c.b.y;
        // Swapping the arguments must not change the result.
        EXPECT_EQ(render::intersection(c.b, c.a), c.both) << c.b.x << " " << c.b.y;
    }
}

// Which commands a render for the damage replays: a command left out must paint none of the damage.
TEST(SelectForDamage, KeepsWhatMeetsTheDamageAndEveryLayer) {
    // Sets just the paint bounds and leaves the layer kind at its default, so the summary stands
    // for an ordinary painting command.
    const auto box = [](double x0, double y0, double x1, double y1) {
        render::CmdSummary s;
        s.paint = {x0, y0, x1, y1};
        return s;
    };
    const auto layer = [](render::LayerKind kind, draw::Rect paint) {
        render::CmdSummary s;
        s.layer = kind;
        s.paint = paint;
        return s;
    };
    struct Case {
        const char* what;
        render::CmdSummary summary;
        bool kept;
    };
    // Device pixels 10..19 and 40..49 of the first rows: logical 5–10 and 20–25 at scale 2.
    const std::vector<DirtyRect> damage = {{10, 0, 10, 8}, {40, 0, 10, 8}};
    // Edges that merely touch count as meeting: logical 10 is device 20, one past the first
    // rectangle's last pixel, and is kept. The box between them, device 21 to 39, is dropped,
    // which shows that each rectangle is tested and not their common bounds. Layers are kept
    // wherever they are, because dropping a push or its pop would unbalance the nesting of the
    // commands replayed.
    const std::vector<Case> cases = {
        {"inside a rectangle", box(6, 1, 7, 2), true},
        {"across both", box(0, 0, 30, 3), true},
        {"touching the first's right edge", box(10, 1, 12, 2), true},
        {"touching the second's left edge", box(18, 1, 20, 2), true},
        {"between them", box(10.5, 1, 19.5, 2), false},
        {"below them", box(6, 4.25, 22, 9), false},
        {"far away", box(100, 100, 110, 110), false},
        {"not finite", box(NAN, 0, 6, 2), false},
        {"a layer far away", layer(render::LayerKind::Push, {100, 100, 110, 110}), true},
        {"a layer's end", layer(render::LayerKind::Pop, {}), true},
    };
    std::vector<render::CmdSummary> summaries;
    for (const Case& c : cases)
        summaries.push_back(c.summary);
    // One slot per summary: results are written at the command's own index, so dropped commands
    // leave a marker instead of closing the gap.
    std::vector<draw::Rect> out(summaries.size());
    render::select_for_damage(summaries, damage, 2, out);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].kept) {
            EXPECT_EQ(out[i], cases[i].summary.paint) << cases[i].what;
        } else {
            // NaN is unequal even to itself, so comparing with a NaN rectangle would fail; each
            // edge is tested with isnan.
            EXPECT_TRUE(std::isnan(out[i].x0) && std::isnan(out[i].y0) && std::isnan(out[i].x1) &&
                        std::isnan(out[i].y1))
                << cases[i].what;
        }
    }
}

// Every field that changes what a command paints makes it a different command: a change missed
// here leaves stale pixels on screen.
TEST(SameCommand, AnyChangeOfAPaintingFieldMakesADifferentCommand) {
    using draw::PathElement;
    const draw::FillPath fill{
        draw::rect_path({1, 2, 9, 7}), draw::Transform::translation(3, 4), {1, 0, 0, 1}, {}};
    const draw::StrokePath stroke{draw::rect_path({1, 2, 9, 7}), {.width = 2}, {}, {1, 0, 0, 1}};
    const draw::PushLayer layer{draw::squircle_path({0, 0, 20, 20}, 4), {}, 0.5f};
    const auto font = draw::make_font_data({});
    const draw::GlyphRun run{{{3, 1, 2}, {4, 8, 2}}, {font, 0}, {}, {1, 1, 1, 1}, 0.35, 14};
    auto pixels = std::make_shared<draw::ImageData>();
    pixels->width = pixels->height = 1;
    pixels->rgba = {1, 2, 3, 255};
    const draw::Image image{pixels, {}, {0, 0, 1, 1}, {}};

    // Takes the command by value, so each case alters its own copy and the shared originals stay
    // as they were for the other rows.
    const auto changed = [](auto command, auto change) {
        change(command);
        return draw::DrawCmd(command);
    };
    struct Case {
        const char* what;
        draw::DrawCmd a, b;
        bool same;
    };
    // Numbers are compared by representation, not by value: -0 differs from 0 although == calls
    // them equal, and a NaN matches the same NaN although == does not. Without the second, a
    // command holding a NaN would look changed in each frame. Fonts and images are compared by
    // which object they refer to, so equal contents in a new object still count as a change.
    const std::vector<Case> cases = {
        {"a copy of a fill", fill, draw::FillPath(fill), true},
        {"a colour one bit apart", fill,
         changed(fill, [](auto& c) { c.colour.g = std::nextafter(0.0f, 1.0f); }), false},
        {"the other fill rule", fill, changed(fill, [](auto& c) { c.rule = draw::FillRule::EvenOdd; }),
         false},
        {"a moved transform", fill, changed(fill, [](auto& c) { c.transform.f = 4.5; }), false},
        {"-0 for 0 in the transform", fill, changed(fill, [](auto& c) { c.transform.b = -0.0; }), false},
        {"a moved point", fill, changed(fill, [](auto& c) { c.path[2].points[0].y = 7.25; }), false},
        {"another verb at the same points", fill,
         changed(fill, [](auto& c) { c.path[3].verb = draw::PathVerb::MoveTo; }), false},
        {"one more element", fill, changed(fill, [](auto& c) { c.path.push_back(PathElement::close()); }),
         false},
        {"the same NaN", changed(fill, [](auto& c) { c.path[1].points[0].x = NAN; }),
         changed(fill, [](auto& c) { c.path[1].points[0].x = NAN; }), true},
        {"a stroke of the fill's path", fill, stroke, false},
        {"a wider stroke", stroke, changed(stroke, [](auto& c) { c.style.width = 3; }), false},
        {"a mitred stroke", stroke, changed(stroke, [](auto& c) { c.style.join = draw::LineJoin::Miter; }),
         false},
        {"a dashed stroke", stroke,
         changed(stroke,
                 [](auto& c) {
                     // The pattern and its count are set together, so this row shows that a dashed
                     // stroke differs, not which of the two fields was noticed.
                     c.style.dashes = {1, 2};
                     c.style.dash_count = 2;
                 }),
         false},
        {"a layer's alpha", layer, changed(layer, [](auto& c) { c.alpha = 0.25f; }), false},
        {"a layer's clip", layer,
         changed(layer,
                 [](auto& c) {
                     // One unit taller with the same radius, so the clip differs in its points
                     // alone.
                     c.clip = draw::squircle_path({0, 0, 20, 21}, 4);
                 }),
         false},
        {"two layer ends", draw::PopLayer{}, draw::PopLayer{}, true},
        {"a copy of a glyph run", run, draw::GlyphRun(run), true},
        {"a glyph moved", run, changed(run, [](auto& c) { c.glyphs[1].x = 8.5f; }), false},
        {"another glyph", run, changed(run, [](auto& c) { c.glyphs[0].id = 5; }), false},
        {"one glyph fewer", run, changed(run, [](auto& c) { c.glyphs.pop_back(); }), false},
        {"another font", run, changed(run, [](auto& c) { c.font.data = draw::make_font_data({}); }), false},
        {"another face", run, changed(run, [](auto& c) { c.font.face_index = 1; }), false},
        {"another size", run, changed(run, [](auto& c) { c.font_size = 15; }), false},
        {"a copy of an image", image, draw::Image(image), true},
        {"another image of the same pixels", image,
         changed(image, [&](auto& c) { c.image = std::make_shared<draw::ImageData>(*pixels); }), false},
        {"an image's opacity", image, changed(image, [](auto& c) { c.sampling.opacity = 0.5f; }), false},
        {"an image's source corner", image, changed(image, [](auto& c) { c.source.x0 = 0.5; }), false},
        {"an image's filter", image,
         changed(image, [](auto& c) { c.sampling.quality = draw::FilterQuality::High; }), false},
    };
    for (const Case& c : cases) {
        // Both orders are checked, since a comparison that looped over the first command's
        // elements alone could miss extra ones in the second.
        EXPECT_EQ(render::same_command(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(render::same_command(c.b, c.a), c.same) << c.what;
    }
}

} // namespace
