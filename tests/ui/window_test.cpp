// The whole frame: the same state draws the same commands, layers pair up, and spot pixels.
#include "ui_test_support.h"

#include "render/summary.h"

#include <gtest/gtest.h>

namespace {

using ui_test::pixel;
using ui_test::scene;

// Turns a display list into one 64-bit number per command, in drawing order, so two lists compare
// with a plain EXPECT_EQ. A missing, extra or reordered command then fails as surely as a changed
// one.
std::vector<std::uint64_t> fingerprints(const draw::DisplayList& list) {
    std::vector<std::uint64_t> out;
    for (const draw::DrawCmd& cmd : list.commands)
        out.push_back(render::fingerprint_command(cmd));
    return out;
}

// The parameter is a scene's name and whether it is laid out wide.
class EveryScene : public testing::TestWithParam<std::tuple<std::string_view, bool>> {};

TEST_P(EveryScene, EqualStateDrawsIdenticalCommandsAndBalancedLayers) {
    const auto [name, wide] = GetParam();
    windowpng::Scene a = scene(name, wide);
    // Built separately from the first scene, so nothing but the font context is shared between
    // them. A difference here means drawing depends on something outside the scene.
    windowpng::Scene b = scene(name, wide);
    const draw::DisplayList first = ui_test::draw(a);
    EXPECT_TRUE(draw::layers_balanced(first));
    EXPECT_EQ(fingerprints(first), fingerprints(ui_test::draw(b))) << "two scenes built alike";
    EXPECT_EQ(fingerprints(first), fingerprints(ui_test::draw(a))) << "the same window drawn again";
    // Copied, because the next draw is handed the same frame to fill. Without the copy the
    // comparison below would hold the items against themselves.
    const std::vector<ui::UiItem> items = a.frame.items;
    ui_test::draw(a);
    EXPECT_EQ(items, a.frame.items);
}

// GoogleTest wants distinct test names, so the namer adds _wide or _tall to the scene's name.
INSTANTIATE_TEST_SUITE_P(Window, EveryScene, testing::ValuesIn(ui_test::every_scene()),
                         [](const auto& info) { return ui_test::scene_test_name(info); });

// Pixels of the rendered frame at scale 1 and 2, sampled at logical points.
class Pixels : public testing::TestWithParam<std::tuple<bool, int>> {
  protected:
    // Scales a logical point and cuts off the fraction. With a width of 300, x = 299.5 reads
    // column 299 at scale 1 and column 599 at scale 2, the last one in both.
    std::uint32_t at(double x, double y) const {
        return pixel(frame, std::uint32_t(x * scale), std::uint32_t(y * scale));
    }
    // Must run before at(), which reads the frame stored here.
    void render(windowpng::Scene& s) { frame = windowpng::render_frame(ui_test::draw(s), s, scale); }

    render::PixelBuffer frame;
    double scale = 1;
};

TEST_P(Pixels, BackgroundCornersPadsAndRecordButton) {
    const auto [wide, k] = GetParam();
    // Set before rendering, since both render() and at() use it.
    scale = k;
    windowpng::Scene s = scene("rest", wide);
    render(s);
    const ui::WindowLayout& l = wide ? ui::WIDE_LAYOUT : ui::TALL_LAYOUT;
    // Asserted rather than expected: pixel() indexes without a bounds check, so a smaller frame
    // would be read past its end.
    ASSERT_EQ(frame.width, std::uint32_t(l.width * k));
    ASSERT_EQ(frame.height, std::uint32_t(l.height * k));

    // Zero in all four bytes is a fully transparent pixel.
    EXPECT_EQ(at(0, 0), 0u) << "outside the rounded corner";
    EXPECT_EQ(at(l.width - 0.5, l.height - 0.5), 0u);
    EXPECT_EQ(at(2, l.height - 1), 0u);
    const draw::Point inside = wide ? draw::Point{274, 150} : draw::Point{160, 322};
    EXPECT_EQ(at(inside.x, inside.y), 0xFF161616u) << "between the display and the pads";
    EXPECT_EQ(at(l.width / 2, l.bar_y + 14), 0xFF161616u) << "the empty middle of the bar";
    EXPECT_EQ(at(6, l.height / 2), 0xFF161616u);

    for (std::uint64_t pad = 0; pad < 9; ++pad) {
        // Pads are looked up through slot_of, so each colour is checked in the cell where its pad
        // is shown.
        const draw::Point o = ui::cell_offset(l, s.model.slot_of[pad]);
        // Right of the middle, clear of the key letter and the name.
        const double x = l.pads_x + o.x + l.pad_size * 0.7, y = l.pads_y + o.y + l.pad_size * 0.5;
        EXPECT_EQ(at(x, y), 0xFF000000u | square::PAD_COLORS[pad]) << "pad " << pad;
    }
    EXPECT_EQ(at(26, l.bar_y + 14), 0xFFFF4D2Eu) << "the record dot";
    EXPECT_EQ(at(14, l.bar_y + 14), 0xFF222222u) << "the record button's face";
    EXPECT_EQ(at(100, 100) & 0xFF000000u, 0xFF000000u) << "the display is opaque";
}

TEST_P(Pixels, RecordingTurnsTheRecordButtonRed) {
    const auto [wide, k] = GetParam();
    scale = k;
    windowpng::Scene s = scene("recording", wide);
    render(s);
    const ui::WindowLayout& l = wide ? ui::WIDE_LAYOUT : ui::TALL_LAYOUT;
    // The same two points as in the resting test: the face goes from dark to red, and the dot's
    // place to white.
    EXPECT_EQ(at(14, l.bar_y + 14), 0xFFFF4D2Eu) << "the face";
    EXPECT_EQ(at(26, l.bar_y + 14), 0xFFFFFFFFu) << "the stop square";
}

TEST_P(Pixels, UnfocusedPadsAreGrey) {
    const auto [wide, k] = GetParam();
    scale = k;
    windowpng::Scene s = scene("unfocused", wide);
    render(s);
    const ui::WindowLayout& l = wide ? ui::WIDE_LAYOUT : ui::TALL_LAYOUT;
    for (std::uint64_t pad = 0; pad < 9; ++pad) {
        const draw::Point o = ui::cell_offset(l, s.model.slot_of[pad]);
        const std::uint32_t p = at(l.pads_x + o.x + l.pad_size * 0.7, l.pads_y + o.y + l.pad_size * 0.5);
        EXPECT_EQ(p >> 24, 0xFFu);
        // Equal red, green and blue make a grey, whatever its shade.
        EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF) << "pad " << pad;
        EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF) << "pad " << pad;
        EXPECT_LT(p & 0xFF, 0x60u) << "a third of the grey over the dark window";
    }
}

INSTANTIATE_TEST_SUITE_P(Window, Pixels, testing::Combine(testing::Bool(), testing::Values(1, 2)),
                         [](const auto& info) {
                             // Gives names such as wide_x2.
                             return std::string(std::get<0>(info.param) ? "wide" : "tall") + "_x" +
                                    std::to_string(std::get<1>(info.param));
                         });

} // namespace
