// The ring drawn around the control a screen reader focused.
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace {

using ui::ItemTag;

std::vector<draw::Rect> white_rings(const draw::DisplayList& list) {
    std::vector<draw::Rect> out;
    for (const draw::DrawCmd& cmd : list.commands)
        if (const auto* s = std::get_if<draw::StrokePath>(&cmd);
            s && s->colour == ui::colour(ui::RING_WHITE) && s->style.width == 2)
            out.push_back(draw::path_bounds(s->path));
    return out;
}

TEST(FocusRing, DrawnJustOutsideTheFocusedControlOnly) {
    const std::pair<ui::UiItemKind, const char*> cases[] = {{{ItemTag::Pad, 4}, "rest"},
                                                            {{ItemTag::Square}, "rest"},
                                                            {{ItemTag::Volume}, "rest"},
                                                            {{ItemTag::Reset, 2}, "custom"}};
    for (const auto& [kind, name] : cases) {
        windowpng::Scene s = ui_test::scene(name);
        EXPECT_TRUE(white_rings(ui_test::draw(s)).empty()) << name;
        s.inputs.focus_ring = kind;
        const draw::DisplayList list = ui_test::draw(s);
        const ui::UiItem* item = ui_test::find_item(s.frame, kind);
        ASSERT_NE(item, nullptr);
        const std::vector<draw::Rect> rings = white_rings(list);
        ASSERT_EQ(rings.size(), 1u) << ui::item_kind_text(kind);
        // The ring's centre line is 5 px out; its path's box is the control grown by 5.
        EXPECT_NEAR(rings[0].x0, item->x0 - 5, 1e-9);
        EXPECT_NEAR(rings[0].y1, item->y1 + 5, 1e-9);
    }
    // A focused control that is not on screen (no take: no Play button) draws nothing.
    windowpng::Scene s = ui_test::scene("rest");
    s.inputs.focus_ring = ui::UiItemKind{ItemTag::Play};
    EXPECT_TRUE(white_rings(ui_test::draw(s)).empty());
}

} // namespace
