/*
 * Drives a render::Presenter against a back buffer held in memory and checks which kind of frame
 * it chooses, which 32-pixel tiles it renders and invalidates, and which pixels it leaves behind.
 * The fixture's present() hands a display list to present_frame, the target collects pixels and
 * rectangles, and shown() converts those pixels for a byte-for-byte comparison with full_render()
 * of the same list. Presenter and target both carry state from one call to the next, so the order
 * of calls within a test decides the expected kind. An incremental frame keeps the pixels outside
 * its tiles, so comparing the whole buffer also catches leftovers from earlier frames.
 */
#include "render/presenter.h"
#include "render/rasterise.h"

#include "test_font.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

using render::DirtyRect;
using render::FrameKind;

// A window's back buffer in memory, recording what the presenter asks of it.
class MemoryTarget : public platform::FrameTarget {
  public:
    // Returns the same storage with its old contents while the size stays the same, which
    // incremental frames depend on. A new size gives a zeroed buffer of width * height * 4 bytes,
    // 16000 for 100 by 40. The span is valid only until the next resize or drop.
    std::span<std::uint8_t> back_buffer(int width, int height) override {
        ++back_buffer_calls;
        // The empty span stands for a buffer that could not be had. The call is still counted, and
        // the stored pixels and size stay as they were.
        if (fail)
            return {};
        if (width != m_width || height != m_height) {
            m_width = width;
            m_height = height;
            pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        }
        return pixels;
    }
    void invalidate(int x, int y, int width, int height) override {
        invalidated.push_back({x, y, width, height});
    }
    void drop_back_buffer() override {
        pixels.clear();
        // Zeroing the size makes the next back_buffer() call see a mismatch and allocate again,
        // even when the window has not changed size.
        m_width = m_height = 0;
        ++drops;
    }

    std::vector<std::uint8_t> pixels;
    // Rectangles in the order they were reported; the fixture's present() empties this first, so
    // it holds one frame's worth.
    std::vector<DirtyRect> invalidated;
    int back_buffer_calls = 0;
    int drops = 0;
    bool fail = false;

  private:
    int m_width = 0;
    int m_height = 0;
};

// Rectangles are given by their corners, not by width and height: {1, 1, 9, 9} is a square of 8 by
// 8. The empty braces leave the transform and the fill rule at their defaults.
void fill(draw::DisplayList& list, const draw::Rect& r, draw::Rgba colour) {
    list.commands.emplace_back(draw::FillPath{draw::rect_path(r), {}, colour, {}});
}

class PresenterTest : public ::testing::Test {
  protected:
    render::PresentReport present(const draw::DisplayList& list, double zoom = 1) {
        // Without this, rectangles from an earlier frame would be mixed into the checks on this
        // one.
        target.invalidated.clear();
        return render::present_frame(presenter, window, list, zoom);
    }

    // The back buffer as RGBA, for comparing with a full render of the same list.
    std::vector<std::uint8_t> shown() const {
        // Works on a copy, because swap_red_blue changes its argument in place and the next
        // incremental frame still needs the target's own channel order.
        std::vector<std::uint8_t> rgba = target.pixels;
        render::swap_red_blue(rgba);
        return rgba;
    }

    // Takes the size from the window but not the scale: a test that changes the window's scale
    // factor has to pass the same value here, or the two renders will not match.
    std::vector<std::uint8_t> full_render(const draw::DisplayList& list, double scale = 1) const {
        return render::render_display_list(list, 0, 0, std::uint16_t(window.width),
                                           std::uint16_t(window.height), scale)
            .rgba;
    }

    // A background, a layer with content, and a square at `square`.
    static draw::DisplayList scene(const draw::Rect& square, draw::Rgba colour = {1, 0, 0, 1}) {
        // The command order matters to the tests: 0 background, 1 push layer, 2 fill inside the
        // layer, 3 pop layer, 4 glyph run, 5 square. One test replaces command 2 and another
        // reorders 0 to 2, so adding a command before them means updating those tests.
        draw::DisplayList list;
        fill(list, {0, 0, 100, 40}, {0.1f, 0.1f, 0.1f, 1});
        list.commands.emplace_back(draw::PushLayer{draw::squircle_path({60, 4, 96, 36}, 8), {}, 0.5f});
        fill(list, {50, 0, 100, 40}, {0, 0.6f, 1, 1});
        list.commands.emplace_back(draw::PopLayer{});
        const std::uint32_t g = render_test::glyph_of(U'g');
        // With the translation the glyph origins are at x 20.3 and 27.9 on y 30.6, fractional
        // positions close to the tile edges at 32, so text has to come out the same when only some
        // tiles are redrawn.
        draw::push_glyph_run(list, render_test::test_font(), draw::Transform::translation(20, 0),
                             {1, 1, 1, 0.7f}, 13.5f, {{g, 0.3f, 30.6f}, {g, 7.9f, 30.6f}});
        fill(list, square, colour);
        return list;
    }

    MemoryTarget target;
    render::Presenter presenter;
    // 100 by 40 device pixels at scale 1, undecorated, makes four tile columns and two tile rows,
    // with the last column 4 pixels wide and the last row 8 high. The thread id is that of the
    // thread running the test; calls from another one are treated differently.
    render::PresentWindow window{&target, 100, 40, 1, false, std::this_thread::get_id()};
};

TEST_F(PresenterTest, FirstFrameIsFullAndTheSameListAgainRendersNothing) {
    const draw::DisplayList list = scene({1, 1, 9, 9});
    const render::PresentReport first = present(list);
    EXPECT_EQ(first.kind, FrameKind::Full);
    EXPECT_TRUE(first.presented);
    EXPECT_EQ(target.invalidated, (std::vector<DirtyRect>{{0, 0, 100, 40}}));
    EXPECT_EQ(shown(), full_render(list));

    const std::vector<std::uint8_t> before = target.pixels;
    // The list is built anew instead of reusing the first one, so Unchanged must come from
    // comparing the commands and not the address of the list.
    const render::PresentReport second = present(scene({1, 1, 9, 9}));
    EXPECT_EQ(second.kind, FrameKind::Unchanged);
    EXPECT_TRUE(second.rendered.empty());
    EXPECT_FALSE(second.presented);
    EXPECT_TRUE(target.invalidated.empty());
    EXPECT_EQ(target.pixels, before);
}

TEST_F(PresenterTest, MovedCommandRendersAndInvalidatesOnlyItsOldAndNewTiles) {
    present(scene({1, 1, 9, 9}));
    const draw::DisplayList moved = scene({41, 1, 49, 9});
    const render::PresentReport report = present(moved);
    EXPECT_EQ(report.kind, FrameKind::Incremental);
    // The old square lies in column 0 (0..32) and the new one, x 41..49, in column 1 (32..64).
    // Both are in row 0, and the two adjacent tiles are reported as one rectangle.
    EXPECT_EQ(report.rendered, (std::vector<DirtyRect>{{0, 0, 64, 32}}));
    EXPECT_EQ(target.invalidated, report.rendered);
    EXPECT_EQ(shown(), full_render(moved)); // the old square is gone, the new one drawn
}

TEST_F(PresenterTest, LastColumnOfAHundredPixelWindowIsFourPixelsWide) {
    present(scene({97, 20, 99, 22}));
    const draw::DisplayList recoloured = scene({97, 20, 99, 22}, {0, 1, 0, 1});
    const render::PresentReport report = present(recoloured);
    // Columns start at 0, 32, 64 and 96, so the last is cut off at the window's edge: 100 - 96 =
    // 4. The square's y of 20..22 keeps it in the first row.
    EXPECT_EQ(report.rendered, (std::vector<DirtyRect>{{96, 0, 4, 32}}));
    EXPECT_EQ(shown(), full_render(recoloured));
}

TEST_F(PresenterTest, IncrementalFramesMatchFullRendersAcrossEdits) {
    draw::DisplayList list = scene({1, 1, 9, 9});
    present(list);
    for (int step = 0; step < 6; ++step) {
        // The square moves 13 pixels a step and is 11 wide, from x 5..16 to 70..81, so it crosses
        // tile edges on the way. It is translucent, so drawing it over pixels that were not
        // cleared first would show in the comparison.
        const double x = 5 + 13 * step;
        list = scene({x, 3.0 + step, x + 11, 30}, {1, 0.2f * float(step), 0, 0.7f});
        // Replacing a fill by a stroke at the same index keeps the frame incremental.
        list.commands[2] = draw::StrokePath{
            draw::squircle_path({52, 2, 98, 38}, 10), {.width = 1.5 + step}, {}, {1, 1, 1, 1}};
        EXPECT_EQ(present(list).kind, FrameKind::Incremental) << step;
        EXPECT_EQ(shown(), full_render(list)) << step;
    }
}

TEST_F(PresenterTest, ACommandChangedInPlaceAndBackIsRenderedEachTime) {
    // The same commands with one colour channel of the square changed: as many bytes, one differs.
    const draw::DisplayList red = scene({4, 4, 20, 20}), dimmer = scene({4, 4, 20, 20}, {0.99f, 0, 0, 1});
    present(red);
    for (const draw::DisplayList* list : {&dimmer, &red, &dimmer}) {
        const render::PresentReport report = present(*list);
        EXPECT_EQ(report.kind, FrameKind::Incremental);
        EXPECT_EQ(report.rendered, (std::vector<DirtyRect>{{0, 0, 32, 32}}));
        EXPECT_EQ(shown(), full_render(*list));
    }
    EXPECT_EQ(present(dimmer).kind, FrameKind::Unchanged);
}

// Two changes with unchanged commands between them, inside a translucent layer: rendered in one
// pass, the commands between keep their pixels, and so do the changed commands' neighbours.
TEST_F(PresenterTest, ChangesRenderedInOnePassLeaveTheCommandsBetweenThemAsTheyWere) {
    // Builds eight boxes 10.3 wide at a pitch of 11.3, where only the first and last can turn red
    // and `alpha` applies to those alone. The first spans x 4.4..14.7 and the last 83.5..93.8,
    // tile columns 0 and 2, with unchanged boxes in between. The fractional edges make partly
    // covered pixels that would differ if painted twice.
    const auto row = [](int first_red, int last_red, float alpha) {
        draw::DisplayList list;
        fill(list, {0, 0, 100, 40}, {0.1f, 0.1f, 0.1f, 1});
        list.commands.emplace_back(draw::PushLayer{draw::squircle_path({2, 2, 98, 38}, 6), {}, 0.7f});
        for (int i = 0; i < 8; ++i) {
            const double x = 4.4 + 11.3 * i;
            const bool red = i == 0 ? first_red : i == 7 ? last_red : false;
            fill(list, {x, 10.6, x + 10.3, 21.2},
                 red ? draw::Rgba{1, 0, 0, alpha} : draw::Rgba{0, 0.5f, 1, 1});
        }
        list.commands.emplace_back(draw::PopLayer{});
        return list;
    };
    present(row(false, false, 1));
    // Each list changes both end boxes from the one before: both turn opaque red, then the first
    // turns translucent while the last goes back to blue, then they trade places.
    for (const draw::DisplayList& list :
         {row(true, true, 1), row(true, false, 0.6f), row(false, true, 0.6f)}) {
        const render::PresentReport report = present(list);
        EXPECT_EQ(report.kind, FrameKind::Incremental);
        EXPECT_EQ(report.passes, 1u);
        EXPECT_EQ(shown(), full_render(list));
    }
}

// The presenter compares an image by its address; an image made after the one it showed was let go
// must not take that address and pass for it.
TEST_F(PresenterTest, ANewImageInPlaceOfAReleasedOneIsShown) {
    // The returned list holds the only reference to the image made here, so the image lives on
    // after the list only if something else keeps it.
    const auto picture = [](std::uint8_t red) {
        auto image = std::make_shared<draw::ImageData>();
        image->width = image->height = 8;
        image->may_be_translucent = false;
        for (int i = 0; i < 64; ++i)
            image->rgba.insert(image->rgba.end(), {red, 40, 200, 255});
        draw::DisplayList list;
        fill(list, {0, 0, 100, 40}, {0.1f, 0.1f, 0.1f, 1});
        list.commands.emplace_back(
            draw::Image{std::move(image), {}, {0, 0, 8, 8}, draw::Transform::translation(30, 10)});
        return list;
    };
    present(picture(10));
    // Successive pictures differ only in the image's red value, while size, position and command
    // count stay equal. A reused address would therefore make the frame look Unchanged and leave
    // the old colour showing.
    for (const std::uint8_t red : {250, 90, 10}) {
        const draw::DisplayList list = picture(red); // the previous list and its image are gone
        EXPECT_EQ(present(list).kind, FrameKind::Incremental) << int(red);
        EXPECT_EQ(shown(), full_render(list)) << int(red);
    }
}

TEST_F(PresenterTest, StructuralChangesForceAFullFrame) {
    struct Case {
        const char* what;
        std::function<void(render::PresentWindow&, draw::DisplayList&, double&)> change;
    };
    // Each entry makes a single change to a window, list and zoom that otherwise match the frame
    // already shown. Only the named difference can then be the cause of the full frame.
    const std::vector<Case> cases = {
        {"size", [](auto& w, auto&, double&) { w.width = 99; }},
        {"scale factor", [](auto& w, auto&, double&) { w.scale_factor = 2; }},
        {"zoom", [](auto&, auto&, double& zoom) { zoom = 1.25; }},
        {"command count",
         [](auto&, auto& list, double&) {
             fill(list, {0, 0, 1, 1}, {});
         }},
        {"layer position",
         [](auto&, auto& list, double&) {
             // The two swaps turn fill, push, fill into push, fill, fill. The command count stays
             // at six, so it is the layer's move from index 1 to index 0 that is tested.
             std::swap(list.commands[0], list.commands[1]);
             std::swap(list.commands[1], list.commands[2]);
         }},
        {"decorated window", [](auto& w, auto&, double&) { w.decorated = true; }},
    };
    for (const Case& c : cases) {
        MemoryTarget fresh;
        // Assigning into the existing target resets its pixels and counters but keeps its address,
        // which the window points to. Together with a new presenter, this stops one case from
        // affecting the next.
        target = fresh;
        presenter = {};
        window = {&target, 100, 40, 1, false, std::this_thread::get_id()};
        present(scene({1, 1, 9, 9}));
        draw::DisplayList list = scene({1, 1, 9, 9});
        double zoom = 1;
        c.change(window, list, zoom);
        const render::PresentReport report = present(list, zoom);
        EXPECT_EQ(report.kind, FrameKind::Full) << c.what;
        // The rectangle is in device pixels and follows the window's size alone: 99 wide in the
        // size case, and still 100 by 40 when the scale factor or zoom changes.
        EXPECT_EQ(target.invalidated, (std::vector<DirtyRect>{{0, 0, std::int32_t(window.width), 40}}))
            << c.what;
        // `what` is a plain C string, so the string_view makes this compare the text and not the
        // pointers. For an undecorated window, presenting the same list again would be Unchanged.
        if (c.what == std::string_view("decorated window")) {
            EXPECT_EQ(present(list, zoom).kind, FrameKind::Full) << "a decorated window is always full";
        }
    }
}

TEST_F(PresenterTest, DroppedBackBufferGivesAFullFrameOfTheWholeWindow) {
    present(scene({1, 1, 9, 9}));
    render::drop_window_backbuffer(presenter, window);
    EXPECT_EQ(target.drops, 1);
    const draw::DisplayList list = scene({1, 1, 9, 9});
    // The list equals the one shown before the drop, so without the drop this would be Unchanged.
    // The buffer is allocated again with zeroes, and the pixel check then proves that the whole
    // window was redrawn.
    EXPECT_EQ(present(list).kind, FrameKind::Full);
    EXPECT_EQ(target.invalidated, (std::vector<DirtyRect>{{0, 0, 100, 40}}));
    EXPECT_EQ(shown(), full_render(list));
    EXPECT_EQ(present(list).kind, FrameKind::Unchanged);

    // From another thread the drop does nothing.
    std::thread([&] { render::drop_window_backbuffer(presenter, window); }).join();
    EXPECT_EQ(target.drops, 1);
    EXPECT_EQ(present(list).kind, FrameKind::Unchanged);
}

TEST_F(PresenterTest, PresentFromAnotherThreadStoresButShowsNothing) {
    present(scene({1, 1, 9, 9}));
    const int calls = target.back_buffer_calls;
    // present_frame is called directly below, without the fixture's present(), so the rectangles
    // of the first frame have to be cleared by hand.
    target.invalidated.clear();
    render::PresentReport report;
    // Joining before `report` is read makes the other thread's write visible here and keeps the
    // two threads from using the presenter at once.
    std::thread([&] { report = render::present_frame(presenter, window, scene({41, 1, 49, 9}), 1); }).join();
    EXPECT_EQ(report.kind, FrameKind::Full);
    EXPECT_FALSE(report.presented);
    EXPECT_EQ(target.back_buffer_calls, calls);
    EXPECT_TRUE(target.invalidated.empty());
    // The stored frame never reached the back buffer, so the next one is full.
    EXPECT_EQ(present(scene({41, 1, 49, 9})).kind, FrameKind::Full);
}

TEST_F(PresenterTest, EmptyClientAreaLeavesThePreviousFrameAlone) {
    present(scene({1, 1, 9, 9}));
    window.width = window.height = 0;
    EXPECT_EQ(present(scene({41, 1, 49, 9})).kind, FrameKind::Skipped);
    EXPECT_TRUE(target.invalidated.empty());
    window.width = 100;
    window.height = 40;
    // Unchanged shows two things: the skipped list was not stored, or its square at x 41 would now
    // count as a change, and the size of zero was not remembered, or the return to 100 by 40 would
    // force a full frame.
    EXPECT_EQ(present(scene({1, 1, 9, 9})).kind, FrameKind::Unchanged);
}

TEST_F(PresenterTest, MissingBackBufferPresentsNothingAndTheNextFrameIsFull) {
    target.fail = true;
    const render::PresentReport report = present(scene({1, 1, 9, 9}));
    EXPECT_FALSE(report.presented);
    EXPECT_TRUE(target.invalidated.empty());
    target.fail = false;
    // The same list is Full here because the failed attempt put nothing on the target; treating it
    // as shown would leave the window blank. Only after this frame succeeds does a repeat count as
    // Unchanged.
    EXPECT_EQ(present(scene({1, 1, 9, 9})).kind, FrameKind::Full);
    EXPECT_EQ(present(scene({1, 1, 9, 9})).kind, FrameKind::Unchanged);
}

TEST_F(PresenterTest, ScaleTwoRendersDeviceTiles) {
    window.width = 200;
    window.height = 80;
    window.scale_factor = 2;
    present(scene({1, 1, 9, 9}));
    const draw::DisplayList moved = scene({41, 1, 49, 9});
    const render::PresentReport report = present(moved);
    // Logical (1, 1)–(9, 9) is device 2..18, (41, 1)–(49, 9) device 82..98: columns 0, 2 and 3.
    EXPECT_EQ(report.rendered, (std::vector<DirtyRect>{{0, 0, 32, 32}, {64, 0, 64, 32}}));
    // The reference render needs scale 2 as well, since the buffer holds device pixels while the
    // list stays in logical ones.
    EXPECT_EQ(shown(), full_render(moved, 2));
}

} // namespace

namespace {

// Cairo is not built with ThreadSanitizer: it recycles its objects through pools guarded by its own
// atomic operations, which the sanitizer cannot see. Races reported inside it are not ours.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcairo.so\n";
}

// A tall window, whole frames and incremental ones in turns: each shows the whole render, with a
// translucent box moving across tile rows over a layer.
TEST_F(PresenterTest, TallWindowFramesAreTheWholeRender) {
    window.width = 150;
    window.height = 700;
    // The moving box is 33.3 high, more than a 32-pixel tile, so it touches at least two tile rows
    // wherever it is: at y 90.5 it ends at 123.8 and spans the rows 64..96 and 96..128. Thirty
    // bars at a pitch of 22.7 put different content under it at each position.
    const auto tall = [](double y) {
        draw::DisplayList list;
        fill(list, {0, 0, 150, 700}, {0.1f, 0.1f, 0.1f, 1});
        list.commands.emplace_back(draw::PushLayer{draw::squircle_path({5, 5, 145, 695}, 30), {}, 0.8f});
        for (int row = 0; row < 30; ++row)
            fill(list, {10, 10 + row * 22.7, 140, 30 + row * 22.7}, {0.2f, 0.5f, float(row) / 30, 1});
        list.commands.emplace_back(draw::PopLayer{});
        fill(list, {20, y, 130, y + 33.3}, {1, 0.4f, 0, 0.6f}); // across tile rows as it moves
        return list;
    };
    for (int frame = 0; frame < 6; ++frame) {
        // Frames 0 and 3 are full; 1, 2, 4 and 5 build on the pixels of the frame before. Dropping
        // before frame 0 changes nothing in the result, as a first frame is full anyway.
        if (frame % 3 == 0)
            render::drop_window_backbuffer(presenter, window); // a whole frame again
        const draw::DisplayList list = tall(90.5 + 97.25 * frame);
        const render::PresentReport report = present(list);
        EXPECT_EQ(report.kind, frame % 3 == 0 ? FrameKind::Full : FrameKind::Incremental) << frame;
        // ASSERT ends the test at the first wrong frame, since later incremental frames would
        // inherit its pixels and fail for the same reason.
        ASSERT_EQ(shown(), full_render(list)) << "frame " << frame;
    }
}

} // namespace
