// Pads as drawn: the drag preview, the glide back, the press, the learn prompt and the unfocused look.
#include "ui_test_support.h"

#include "model/model.h"

#include <gtest/gtest.h>

namespace {

using ui::ItemTag;
using ui_test::draw;
using ui_test::find_item;
using ui_test::scene;

// Frames are drawn at offsets from this time, so each test sets its own clock.
constexpr double T0 = windowpng::SCENE_NOW_MS;

// Gives the pad's top-left corner as last drawn, including any drag or glide. A missing pad fails
// the test but returns the origin, so the remaining checks still run.
draw::Point pad_at(const windowpng::Scene& s, std::uint8_t pad) {
    const ui::UiItem* item = find_item(s.frame, {ItemTag::Pad, pad});
    EXPECT_NE(item, nullptr);
    return item ? draw::Point{item->x0, item->y0} : draw::Point{};
}

// Where a pad at rest in this cell belongs, taken from the layout alone so that it can be compared
// with what the frame recorded.
draw::Point cell_at(const ui::WindowLayout& l, std::uint64_t cell) {
    const draw::Point o = ui::cell_offset(l, cell);
    return {l.pads_x + o.x, l.pads_y + o.y};
}

// The fills whose colour is exactly c.
std::vector<const draw::FillPath*> fills_of(const draw::DisplayList& list, const draw::Rgba& c) {
    // The pointers lead into the list's commands, so the list must outlive them.
    std::vector<const draw::FillPath*> out;
    for (const draw::DrawCmd& cmd : list.commands)
        if (const auto* f = std::get_if<draw::FillPath>(&cmd); f && f->colour == c)
            out.push_back(f);
    return out;
}

// With no earlier frame there is no old position to slide from, so even a fully reversed
// arrangement appears in place at once.
TEST(Pads, FirstFrameStartsNoGlide) {
    windowpng::Scene s = scene("rest");
    s.model.slot_of = {8, 7, 6, 5, 4, 3, 2, 1, 0};
    draw(s);
    EXPECT_FALSE(s.frame.animating);
    EXPECT_EQ(pad_at(s, 0).x, cell_at(ui::TALL_LAYOUT, 8).x);
    EXPECT_EQ(pad_at(s, 0).y, cell_at(ui::TALL_LAYOUT, 8).y);
}

TEST(Pads, DraggingOverANeighbourPreviewsTheSwap) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "tall");
        windowpng::Scene s = scene("rest", wide);
        const ui::WindowLayout& l = wide ? ui::WIDE_LAYOUT : ui::TALL_LAYOUT;
        draw(s, T0);
        // Moves pad 0 right by exactly one pitch, which puts it squarely over cell 1. The draw
        // before it records where the pads were at rest.
        s.frame.pad_drag = ui::PadDrag{0, ui::pad_pitch(l), 0};
        draw(s, T0 + 20);
        EXPECT_TRUE(s.frame.animating) << "the neighbour starts sliding";
        // Item 0 is the square and items 1 to 9 are the pads, so index 9 is the topmost pad.
        EXPECT_EQ(s.frame.items[9].kind, (ui::UiItemKind{ItemTag::Pad, 0}))
            << "the dragged pad is drawn last";
        // The neighbour's slide began with the frame at T0 + 20, so it ends 280 ms after that
        // frame.
        draw(s, T0 + 20 + 280);
        EXPECT_EQ(pad_at(s, 1).x, cell_at(l, 0).x) << "the Shaker shows in the 808's cell";
        EXPECT_EQ(pad_at(s, 0).x, cell_at(l, 1).x) << "the 808 follows the pointer";
        const ui::UiItem* over = ui::hit_test(s.frame.items, cell_at(l, 1).x + 10, cell_at(l, 1).y + 10);
        EXPECT_EQ(over->kind, (ui::UiItemKind{ItemTag::Pad, 0})) << "the dragged pad wins the hit test";
        EXPECT_EQ(s.model.slot_of[1], 1u) << "nothing is swapped before the drop";
    }
}

TEST(Pads, AReleasedPadGlidesBackToItsCell) {
    windowpng::Scene s = scene("rest");
    const ui::WindowLayout& l = ui::TALL_LAYOUT;
    draw(s, T0);
    s.frame.pad_drag = ui::PadDrag{4, 30, 10};
    draw(s, T0 + 50);
    const draw::Point home = cell_at(l, 4);
    EXPECT_EQ(pad_at(s, 4).x, home.x + 30);
    s.frame.pad_drag.reset();

    // The glide is timed from the first frame drawn after the release, T0 + 100, not from the
    // reset itself. That frame therefore still shows the full offset.
    draw(s, T0 + 100);
    EXPECT_EQ(pad_at(s, 4).x, home.x + 30) << "the glide starts where the pad was dropped";
    EXPECT_TRUE(s.frame.animating);
    // 140 ms into the glide is half its time, where the curve is at about 0.946, leaving 30 *
    // 0.054 = 1.6 px of the sideways offset.
    draw(s, T0 + 240);
    const double e = ui::cubic_bezier_ease(ui::LAYOUT_EASE, 0.5);
    EXPECT_NEAR(pad_at(s, 4).x, home.x + 30 * (1 - e), 1e-9);
    EXPECT_NEAR(pad_at(s, 4).y, home.y + 10 * (1 - e), 1e-9);
    EXPECT_TRUE(s.frame.animating);
    draw(s, T0 + 380);
    EXPECT_EQ(pad_at(s, 4).x, home.x);
    EXPECT_EQ(pad_at(s, 4).y, home.y);
    EXPECT_FALSE(s.frame.animating);
    // A finished glide is removed from the frame, not left at zero offset.
    EXPECT_FALSE(s.frame.glide[4].has_value());
}

TEST(Pads, SwappedPadsSlideIntoTheirNewCells) {
    windowpng::Scene s = scene("rest");
    draw(s, T0);
    std::swap(s.model.slot_of[0], s.model.slot_of[8]);
    // The frame that first sees the new cells starts the slide and still shows the old place; 280
    // ms later, at T0 + 290, both pads have arrived.
    draw(s, T0 + 10);
    EXPECT_EQ(pad_at(s, 0).x, cell_at(ui::TALL_LAYOUT, 0).x);
    draw(s, T0 + 290);
    EXPECT_EQ(pad_at(s, 0).x, cell_at(ui::TALL_LAYOUT, 8).x);
    EXPECT_EQ(pad_at(s, 8).y, cell_at(ui::TALL_LAYOUT, 0).y);
}

TEST(Pads, AHitPressesThePadDownFor110MsAndReleasesItBy190) {
    windowpng::Scene s = scene("rest");
    const std::uint32_t fill = square::PAD_COLORS[7];
    const draw::Rgba pressed = draw::rgb_hex(ui::brighten(fill, 15.3));
    EXPECT_EQ(ui::brighten(fill, 15.3), 0xA9E54Au);
    s.model.pad_hit_ms[7] = T0;
    struct Step {
        double after;
        double scale;
        bool bright;
    };
    // 109 ms is just inside the held phase and 190 ms is the first moment fully at rest. The body
    // is looked up by its colour, so each step also proves which shade was drawn.
    for (const Step step :
         {Step{80, 0.94, true}, Step{109, 0.94, true}, Step{190, 1.0, false}, Step{400, 1.0, false}}) {
        SCOPED_TRACE(step.after);
        const draw::DisplayList list = draw(s, T0 + step.after);
        const auto bodies = fills_of(list, step.bright ? pressed : draw::rgb_hex(fill));
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_NEAR(bodies[0]->transform.a, step.scale, 1e-12);
        const draw::Rect box = draw::path_bounds(bodies[0]->path);
        // The path keeps its unscaled shape and the transform does the shrinking, so the box's
        // centre must map onto itself. Scaling by 0.94 about the origin would move a centre at x =
        // 100 to 94.
        const draw::Point centre = bodies[0]->transform.apply({(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2});
        EXPECT_NEAR(centre.x, (box.x0 + box.x1) / 2, 1e-9) << "scaled about its own centre";
    }
    EXPECT_EQ(fills_of(draw(s, T0 + 150), pressed).size(), 0u)
        << "on its way up the pad is no longer brightened";
}

TEST(Pads, LearnCaretBlinksOnceASecond) {
    windowpng::Scene s = scene("learn");
    const auto caret_shown = [&](double now) {
        const draw::DisplayList list = draw(s, now);
        for (const draw::DrawCmd& cmd : list.commands)
            if (const auto* f = std::get_if<draw::FillPath>(&cmd)) {
                const draw::Rect b = draw::path_bounds(f->path);
                // Commands carry no names, so the caret is recognised by its size, 3 by 34 px.
                if (std::abs(b.x1 - b.x0 - 3) < 1e-9 && std::abs(b.y1 - b.y0 - 34) < 1e-9)
                    return true;
            }
        return false;
    };
    // The caret shows in even half seconds, so the times below only hold if T0 falls in one; in an
    // odd one each expectation would be reversed.
    ASSERT_EQ(std::int64_t(T0 / 500) % 2, 0);
    EXPECT_TRUE(caret_shown(T0));
    EXPECT_TRUE(caret_shown(T0 + 499));
    EXPECT_FALSE(caret_shown(T0 + 500));
    EXPECT_FALSE(caret_shown(T0 + 999));
    EXPECT_TRUE(caret_shown(T0 + 1000));
}

TEST(Pads, UnfocusedPadsAreGreyAtAThirdAndTheRingThins) {
    windowpng::Scene s = scene("unfocused");
    const draw::DisplayList list = draw(s);
    for (std::size_t v = 0; v < 9; ++v) {
        const std::uint32_t grey = ui::grey_of(square::PAD_COLORS[v]);
        // A 24-bit colour divides evenly by 0x010101 only when its three bytes are equal, as in
        // 0x7F7F7F.
        EXPECT_EQ(grey % 0x010101, 0u);
        EXPECT_FALSE(fills_of(list, draw::rgb_hex(grey, 82.0f / 255)).empty()) << "pad " << v;
    }
    // The ring has to be the last command, drawn over everything else; std::get throws if the last
    // command is not a fill.
    const auto& ring = std::get<draw::FillPath>(list.commands.back());
    EXPECT_EQ(ring.rule, draw::FillRule::EvenOdd);
    EXPECT_EQ(ring.colour, draw::rgb_hex(0xEDEDED, 26.0f / 255));
    // The even-odd rule leaves only the band between two outlines filled. Dropping the first 18
    // path elements leaves the inner outline, 1 px in from the 328 px wide window; the focused
    // ring below is 1.5 px thick.
    EXPECT_EQ(draw::path_bounds(draw::Path(ring.path.begin() + 18, ring.path.end())),
              (draw::Rect{1, 1, 327, 683}));

    windowpng::Scene lit = scene("rest");
    const draw::DisplayList focused = draw(lit);
    const auto& lit_ring = std::get<draw::FillPath>(focused.commands.back());
    EXPECT_EQ(lit_ring.colour, draw::rgb_hex(0xEDEDED, 102.0f / 255));
    EXPECT_EQ(draw::path_bounds(draw::Path(lit_ring.path.begin() + 18, lit_ring.path.end())),
              (draw::Rect{1.5, 1.5, 326.5, 682.5}));
}

TEST(Pads, LayoutSwitchAnimatesFor280Ms) {
    windowpng::Scene s = scene("rest", true);
    // 0 stands for the tall layout, so this wide scene is halfway through growing from 328 to 548
    // at T0 + 140.
    s.model.previous_layout = 0;
    s.model.layout_switch_ms = T0;
    draw(s, T0 + 140);
    EXPECT_TRUE(s.frame.animating);
    // The last item is an edge handle that reaches the window's right side, so its x1 gives the
    // current width.
    EXPECT_NEAR(s.frame.items.back().x1, 536.1, 0.05) << "the edge follows the window's width";
    draw(s, T0 + 280);
    EXPECT_FALSE(s.frame.animating);
    EXPECT_EQ(s.frame.items.back().x1, 548);
}

} // namespace
