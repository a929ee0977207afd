/*
 * Checks that a display list can be redrawn every frame from its own memory. Clearing a list
 * empties its commands but keeps their path and glyph storage, which take_path and take_glyphs
 * hand out again as empty vectors. Builders append to the vector they are given and return it, and
 * the new command then owns it until the next clear.
 */
#include "draw/draw.h"
#include "support/alloc_guard.h"

#include <gtest/gtest.h>

namespace {

// A frame of each kind of command that holds a path or glyphs, built the way the window builds its
// frames: into memory the list kept from the frame before.
void draw_frame(draw::DisplayList& list, double x) {
    list.commands.emplace_back(
        draw::PushLayer{draw::squircle_path({0, 0, 100, 100}, 12, draw::take_path(list)), {}, 1});
    // x differs between the two frames (0, then 3), so points left over from the first one would
    // show up in the comparison.
    for (int i = 0; i < 40; ++i)
        list.commands.emplace_back(
            draw::FillPath{draw::rect_path({x + i, 0, x + i + 1, 10}, draw::take_path(list)),
                           {},
                           draw::rgb_hex(0x123456),
                           {}});
    list.commands.emplace_back(draw::PopLayer{});
    draw::push_filled_rounded_rect(list, {0, 0, 20, 20}, 0xFF4D2E);
    std::vector<draw::Glyph> glyphs = draw::take_glyphs(list);
    glyphs.assign({{1, 0, 0}, {2, 8, 0}, {3, 16, 0}});
    draw::push_glyph_run(list, {}, draw::Transform::translation(x, 20), {}, 14, std::move(glyphs));
    draw::Path ring = draw::squircle_path({0, 0, 50, 50}, 8, draw::take_path(list));
    // Appends a second outline to the first, so the stroked path has 18 + 18 = 36 elements.
    ring = draw::squircle_path({1, 1, 49, 49}, 7, std::move(ring));
    list.commands.emplace_back(draw::StrokePath{std::move(ring), {}, {}, {}});
}

TEST(DisplayListReuse, ClearedListRedrawsTheSameCommandsWithoutAllocating) {
    draw::DisplayList list, fresh;
    // This first frame may allocate; it leaves behind the storage that the guarded frame lives on.
    draw_frame(list, 0);
    draw::clear_display_list(list);
    EXPECT_TRUE(list.commands.empty());
    {
        test_support::NoAllocationGuard guard;
        draw_frame(list, 3);
        EXPECT_EQ(guard.violations(), 0u);
    }
    // Drawn after the guard's scope has ended, because a new list has no storage to reuse and must
    // allocate.
    draw_frame(fresh, 3);
    ASSERT_EQ(list.commands.size(), fresh.commands.size());
    for (std::size_t i = 0; i < list.commands.size(); ++i) {
        if (const auto* fill = std::get_if<draw::FillPath>(&fresh.commands[i])) {
            const auto& reused = std::get<draw::FillPath>(list.commands[i]).path;
            ASSERT_EQ(reused.size(), fill->path.size()) << i;
            for (std::size_t e = 0; e < reused.size(); ++e)
                EXPECT_EQ(reused[e].points[0].x, fill->path[e].points[0].x) << i;
        }
    }
    EXPECT_EQ(std::get<draw::StrokePath>(list.commands.back()).path.size(), 36u);
    EXPECT_EQ(std::get<draw::GlyphRun>(list.commands[list.commands.size() - 2]).glyphs.size(), 3u);
}

TEST(DisplayListReuse, TakenStorageIsEmptyAndBuildersAppend) {
    draw::DisplayList list;
    EXPECT_TRUE(draw::take_path(list).empty());
    EXPECT_TRUE(draw::take_glyphs(list).empty());
    draw_frame(list, 0);
    draw::clear_display_list(list);
    // Now there is storage to hand out, but its old elements must be gone, or the appending
    // builders would draw them again.
    EXPECT_TRUE(draw::take_path(list).empty());
    EXPECT_TRUE(draw::take_glyphs(list).empty());
    const draw::Path two = draw::rect_path({5, 5, 6, 6}, draw::rect_path({0, 0, 1, 1}));
    // Each rectangle has 5 elements, so the second one starts at index 5.
    ASSERT_EQ(two.size(), 10u);
    EXPECT_EQ(two[5].verb, draw::PathVerb::MoveTo);
    EXPECT_EQ(two[5].points[0].x, 5);
}

} // namespace
