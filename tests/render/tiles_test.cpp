#include "render/summary.h"
#include "render/tiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using render::DirtyRect;

std::vector<std::int32_t> marked(const draw::Rect& bounds, double scale, std::uint32_t w = 256,
                                 std::uint32_t h = 128) {
    render::TileGrid grid = render::make_tile_grid(w, h);
    render::mark_tiles(grid, bounds, scale);
    return render::dirty_tile_indices(grid.flags);
}

TEST(TileGrid, HasCeilingColumnsAndRows) {
    const render::TileGrid grid = render::make_tile_grid(100, 33);
    EXPECT_EQ(grid.columns, 4u);
    EXPECT_EQ(grid.rows, 2u);
    EXPECT_EQ(grid.flags.size(), 8u);
}

TEST(MarkTiles, CoversTheScaledBoxAndTheTileHoldingItsFarEdge) {
    // 256 × 128 has 8 columns and 4 rows.
    EXPECT_EQ(marked({1, 1, 9, 9}, 1), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(marked({0, 0, 32, 8}, 1), (std::vector<std::int32_t>{0, 1})); // ends on a tile edge
    EXPECT_EQ(marked({10, 10, 20, 20}, 2), (std::vector<std::int32_t>{0, 1, 8, 9}));
    EXPECT_EQ(marked({250, 120, 400, 400}, 1), (std::vector<std::int32_t>{31})); // clipped to the grid
    EXPECT_EQ(marked({-50, -50, 5, 5}, 1), (std::vector<std::int32_t>{0}));      // clamped at 0
    EXPECT_TRUE(marked({5, 5, 5, 40}, 1).empty());                               // zero area
    EXPECT_TRUE(marked({0, 0, 0, 0}, 1).empty());
    EXPECT_TRUE(marked({300, 10, 310, 20}, 1).empty());                       // wholly outside the grid
    EXPECT_EQ(marked({NAN, 0, 40, 8}, 1), (std::vector<std::int32_t>{0, 1})); // a NaN area marks
}

TEST(DirtyTileIndices, ListsTheSetFlagsAscending) {
    const std::vector<std::uint8_t> flags = {0, 1, 0, 0, 1, 1};
    EXPECT_EQ(render::dirty_tile_indices(flags), (std::vector<std::int32_t>{1, 4, 5}));
    EXPECT_TRUE(render::dirty_tile_indices(std::vector<std::uint8_t>(6, 0)).empty());
}

TEST(MergeDirtyTiles, MergesRunsAndStacksEqualRuns) {
    render::TileGrid grid = render::make_tile_grid(128, 96); // 4 × 3
    auto set = [&grid](std::uint32_t col, std::uint32_t row) { grid.flags[row * grid.columns + col] = 1; };
    set(2, 0);
    set(2, 1);
    EXPECT_EQ(render::merge_dirty_tiles(grid, 128, 96), (std::vector<DirtyRect>{{64, 0, 32, 64}}));

    grid = render::make_tile_grid(128, 96);
    set(0, 0);
    set(1, 0);
    set(0, 1);
    set(1, 1);
    set(2, 1);
    EXPECT_EQ(render::merge_dirty_tiles(grid, 128, 96),
              (std::vector<DirtyRect>{{0, 0, 64, 32}, {0, 32, 96, 32}}));
}

TEST(MergeDirtyTiles, ClipsToTheWindowEdges) {
    // 100 × 40: four columns, the last 4 pixels wide, and a second row 8 pixels high.
    render::TileGrid grid = render::make_tile_grid(100, 40);
    grid.flags[3] = 1;
    grid.flags[4 + 3] = 1;
    EXPECT_EQ(render::merge_dirty_tiles(grid, 100, 40), (std::vector<DirtyRect>{{96, 0, 4, 40}}));
}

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

    const draw::GlyphRun run{{{3, 1, 2}}, {draw::make_font_data({}), 0}, {}, {1, 1, 1, 1}, 0.35, 14};
    draw::GlyphRun other_font = run;
    other_font.font.data = draw::make_font_data({});
    draw::GlyphRun moved = run;
    moved.glyphs[0].x = 1.5f;
    EXPECT_NE(render::fingerprint_command(run), render::fingerprint_command(other_font));
    EXPECT_NE(render::fingerprint_command(run), render::fingerprint_command(moved));

    EXPECT_EQ(render::summarise_command(draw::PushLayer{}).layer, render::LayerKind::Push);
    EXPECT_EQ(render::summarise_command(draw::PopLayer{}).layer, render::LayerKind::Pop);
    EXPECT_EQ(render::summarise_command(fill).layer, render::LayerKind::None);
}

} // namespace
