// The click targets a frame leaves behind and the hit testing that pointer input does on them.
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace {

using ui::ItemTag;
using ui::UiItemKind;
using ui_test::draw;
using ui_test::find_item;
using ui_test::scene;

// Lists the frame's items as text in the order they were pushed, so one comparison covers both
// which targets exist and their order.
std::vector<std::string> kinds(const ui::UiFrame& frame) {
    std::vector<std::string> out;
    for (const ui::UiItem& item : frame.items)
        out.push_back(ui::item_kind_text(item.kind));
    return out;
}

// Reads the items the last draw left in the scene, so a scene has to be drawn before it is asked.
// A miss gives null, and the checks that dereference the result at once rely on a hit.
const ui::UiItem* at(const windowpng::Scene& s, double x, double y) {
    return ui::hit_test(s.frame.items, x, y);
}

// The order is part of the behaviour, not just a detail: hit testing searches from the end, so an
// item pushed later wins wherever two overlap.
TEST(Items, PushOrderAtRestAndWithATake) {
    windowpng::Scene rest = scene("rest");
    draw(rest);
    EXPECT_EQ(kinds(rest.frame),
              (std::vector<std::string>{"Square", "Pad(0)", "Pad(1)", "Pad(2)", "Pad(3)", "Pad(4)", "Pad(5)",
                                        "Pad(6)", "Pad(7)", "Pad(8)", "Record", "Bpm", "Pin", "Volume",
                                        "Edge", "Edge"}));

    windowpng::Scene tall_take = scene("take");
    draw(tall_take);
    const std::vector<std::string> tall = kinds(tall_take.frame);
    // Skips the square and the nine pads, 1 + 9 = 10 items, leaving the bar and the edge handles
    // to compare.
    EXPECT_EQ(std::vector<std::string>(tall.begin() + 10, tall.end()),
              (std::vector<std::string>{"Record", "Play", "Audio", "Midi", "Video", "DropTake", "Pin", "Edge",
                                        "Edge"}))
        << "the tall layout has no room for the volume while a take is ready";

    windowpng::Scene wide_take = scene("take", true);
    draw(wide_take);
    const std::vector<std::string> wide = kinds(wide_take.frame);
    EXPECT_EQ(std::vector<std::string>(wide.begin() + 10, wide.end()),
              (std::vector<std::string>{"Record", "Play", "Audio", "Midi", "Video", "DropTake", "Pin",
                                        "Volume", "Edge", "Edge"}));
}

// Pads and reset buttons carry their index even when it is 0, while the other kinds print the bare
// name.
TEST(Items, KindText) {
    EXPECT_EQ(ui::item_kind_text({ItemTag::Pad, 3}), "Pad(3)");
    EXPECT_EQ(ui::item_kind_text({ItemTag::Reset, 0}), "Reset(0)");
    EXPECT_EQ(ui::item_kind_text({ItemTag::DropTake}), "DropTake");
    EXPECT_EQ(ui::item_kind_text({ItemTag::Edge}), "Edge");
}

// The small reset rectangle lies inside the pad's and comes later in the list, so a point inside
// both must find the reset.
TEST(HitTest, HalfOpenRectanglesSearchedFromTheEnd) {
    const std::vector<ui::UiItem> items = {{0, 0, 100, 100, {ItemTag::Pad, 1}},
                                           {10, 10, 20, 20, {ItemTag::Reset, 1}}};
    EXPECT_EQ(ui::hit_test(items, 10, 10)->kind, (UiItemKind{ItemTag::Reset, 1}));
    // x = 20 equals the reset's x1 and so falls outside it; the search then goes on to the pad,
    // which spans 0 to 100.
    EXPECT_EQ(ui::hit_test(items, 20, 15)->kind, (UiItemKind{ItemTag::Pad, 1}))
        << "the right edge is outside";
    EXPECT_EQ(ui::hit_test(items, 0, 0)->kind, (UiItemKind{ItemTag::Pad, 1}));
    EXPECT_EQ(ui::hit_test(items, 100, 50), nullptr);
    EXPECT_EQ(ui::hit_test(items, 50, 100), nullptr);
    EXPECT_EQ(ui::hit_test({}, 1, 1), nullptr);
    // Searching by tag passes over items of other kinds, so the reset on top does not hide the
    // pad. A tag that is not in the list gives null.
    EXPECT_EQ(ui::hit_test_tag(items, ItemTag::Pad, 15, 15)->kind, (UiItemKind{ItemTag::Pad, 1}))
        << "the pad under its reset button, for a file dropped there";
    EXPECT_EQ(ui::hit_test_tag(items, ItemTag::Record, 15, 15), nullptr);
}

// In both layouts and with the pads moved around: each pad's centre finds the pad in that cell,
// the gaps between pads find nothing, and the bar's buttons and the edge handle find themselves.
TEST(HitTest, PadsGapsBarAndEdge) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "tall");
        windowpng::Scene s = scene("rest", wide);
        // slot_of is indexed by pad and holds its cell, so pad 0 sits in cell 4 here. With an
        // unmoved arrangement, mixing up pad and cell numbers would go unnoticed.
        s.model.slot_of = {4, 0, 8, 1, 2, 3, 5, 7, 6};
        draw(s);
        const ui::WindowLayout& l = wide ? ui::WIDE_LAYOUT : ui::TALL_LAYOUT;
        // Cells repeat every pad size plus an 8 px gap: 96 + 8 = 104 in the tall layout and 80 + 8
        // = 88 in the wide one.
        const double p = l.pad_size, pitch = p + 8;
        for (std::uint8_t pad = 0; pad < 9; ++pad) {
            const std::uint64_t cell = s.model.slot_of[pad];
            // Cells run row by row, three to a row. Cell 5 is column 2, row 1, so in the tall
            // layout its x is 12 + 2 * 104 = 220.
            const double x = l.pads_x + pitch * double(cell % 3), y = l.pads_y + pitch * double(cell / 3);
            const ui::UiItem* hit = at(s, x + p / 2, y + p / 2);
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->kind, (UiItemKind{ItemTag::Pad, pad})) << "cell " << cell;
            EXPECT_EQ(at(s, x, y)->kind, hit->kind) << "the top-left corner belongs to the pad";
            // The last column has no neighbour to its right: 4 px past it is already 8 px from the
            // window's side, next to the edge handle. Elsewhere 4 px is the middle of the gap.
            if (cell % 3 < 2) {
                EXPECT_EQ(at(s, x + p + 4, y + p / 2), nullptr) << "the gap right of cell " << cell;
            }
            EXPECT_EQ(at(s, x + p / 2, y + p + 4), nullptr) << "the gap below cell " << cell;
        }
        EXPECT_EQ(at(s, l.pads_x + p, l.pads_y + 10), nullptr) << "a pad's right edge is outside it";
        EXPECT_EQ(at(s, 100, 100)->kind.tag, ItemTag::Square);

        // Aims 14 px below the bar's top, so all the bar checks share one row and differ only in
        // x.
        const double cy = l.bar_y + 14;
        EXPECT_EQ(at(s, 26, cy)->kind.tag, ItemTag::Record);
        // Record starts at 12 and is 28 wide, then comes a 6 px gap, so tempo starts at 46 and
        // this probes x = 56. The later probe at 41 falls in that gap.
        EXPECT_EQ(at(s, 12 + 28 + 6 + 10, cy)->kind.tag, ItemTag::Bpm);
        EXPECT_EQ(at(s, l.width - 26, cy)->kind.tag, ItemTag::Pin);
        EXPECT_EQ(at(s, l.width - 60, cy)->kind.tag, ItemTag::Volume);
        EXPECT_EQ(at(s, l.width - 43, cy), nullptr) << "between volume and pin";
        EXPECT_EQ(at(s, 41, cy), nullptr) << "between record and tempo";

        EXPECT_EQ(at(s, l.width - 4, l.height / 2)->kind.tag, ItemTag::Edge);
        EXPECT_EQ(at(s, l.width - 1, 16)->kind.tag, ItemTag::Edge);
        EXPECT_EQ(at(s, l.width - 1, 15), nullptr) << "the handle stops 16 px from the top";
        // At half height a point 9 px from the right already misses, so this one, 15 px in, is
        // caught by the second Edge item.
        EXPECT_EQ(at(s, l.width - 15, l.height - 2)->kind.tag, ItemTag::Edge) << "the bottom-right corner";
        EXPECT_EQ(at(s, l.width - 9, l.height / 2), nullptr);
    }
}

TEST(HitTest, TakeButtonsInTheTallLayoutSitFiveApart) {
    windowpng::Scene s = scene("take");
    draw(s);
    const ItemTag order[] = {ItemTag::Record, ItemTag::Play,  ItemTag::Audio,
                             ItemTag::Midi,   ItemTag::Video, ItemTag::DropTake};
    // Points into the frame's items, which stay put because nothing is drawn again inside the
    // loop.
    const ui::UiItem* previous = nullptr;
    for (const ItemTag tag : order) {
        const ui::UiItem* item = find_item(s.frame, {tag});
        ASSERT_NE(item, nullptr) << ui::item_kind_text({tag});
        EXPECT_EQ(at(s, (item->x0 + item->x1) / 2, item->y0 + 14)->kind.tag, tag);
        if (previous) {
            // Measures from the previous button's right edge to this one's left, so the array must
            // list the buttons from left to right.
            EXPECT_DOUBLE_EQ(item->x0 - previous->x1, 5) << ui::item_kind_text({tag});
        }
        previous = item;
    }
    EXPECT_EQ(find_item(s.frame, {ItemTag::Volume}), nullptr);
}

TEST(HitTest, WideExportButtonsShareTheSpaceUpToTheDisplaysEdge) {
    windowpng::Scene s = scene("take", true);
    draw(s);
    const ui::UiItem* audio = find_item(s.frame, {ItemTag::Audio});
    const ui::UiItem* midi = find_item(s.frame, {ItemTag::Midi});
    const ui::UiItem* video = find_item(s.frame, {ItemTag::Video});
    const ui::UiItem* drop = find_item(s.frame, {ItemTag::DropTake});
    // All four must be present before their edges are read below; a missing one ends the test
    // here.
    ASSERT_TRUE(audio && midi && video && drop);
    EXPECT_DOUBLE_EQ(audio->x1 - audio->x0, midi->x1 - midi->x0);
    EXPECT_DOUBLE_EQ(audio->x1 - audio->x0, video->x1 - video->x0);
    // The display starts at 12 and is 256 wide in this layout, so the row has to end at 268.
    EXPECT_DOUBLE_EQ(drop->x1, 12 + 256) << "the drop button ends at the display's right edge";
}

TEST(HitTest, ResetBeatsItsPadAndOnlyShowsWhenThePadDiffersFromItsDefaults) {
    windowpng::Scene s = scene("custom");
    draw(s);
    // Cell 4 has its own key (pad 4 sits there), pad 6 a learned note, pad 2 a user sound.
    for (const std::uint8_t pad : {2, 4, 6}) {
        const ui::UiItem* reset = find_item(s.frame, {ItemTag::Reset, pad});
        ASSERT_NE(reset, nullptr) << "pad " << int(pad);
        EXPECT_DOUBLE_EQ(reset->x1 - reset->x0, 24);
        // The reset's centre also lies on its pad, so this passes only while the reset is pushed
        // after the pad.
        EXPECT_EQ(at(s, (reset->x0 + reset->x1) / 2, (reset->y0 + reset->y1) / 2)->kind,
                  (UiItemKind{ItemTag::Reset, pad}));
    }
    for (const std::uint8_t pad : {0, 1, 3, 5, 7, 8})
        EXPECT_EQ(find_item(s.frame, {ItemTag::Reset, pad}), nullptr) << "pad " << int(pad);
}

// Pad 2 has a reset button in this scene when nothing is being learned, so its absence comes from
// learn_pad alone. Pad 4 keeps its button, which shows that only the learning pad is affected.
TEST(HitTest, LearningHidesTheResetButton) {
    windowpng::Scene s = scene("custom");
    s.model.learn_pad = 2;
    draw(s);
    EXPECT_EQ(find_item(s.frame, {ItemTag::Reset, 2}), nullptr);
    EXPECT_NE(find_item(s.frame, {ItemTag::Reset, 4}), nullptr);
}

} // namespace
