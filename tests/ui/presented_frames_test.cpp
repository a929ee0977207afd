// The main window presented frame after frame the way the program redraws it: every incremental
// frame must show the pixels of the same list rendered whole, at rest (the face asleep, breathing,
// its Z letters rising) and while pads are played.
#include "ui_test_support.h"

#include "render/presenter.h"
#include "square/square.h"
#include "ui/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

// A window's back buffer in memory.
class MemoryTarget : public platform::FrameTarget {
  public:
    std::span<std::uint8_t> back_buffer(int width, int height) override {
        if (width != m_width || height != m_height) {
            m_width = width;
            m_height = height;
            pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        }
        return pixels;
    }
    void invalidate(int, int, int, int) override {}
    void drop_back_buffer() override {
        pixels.clear();
        m_width = m_height = 0;
    }
    std::vector<std::uint8_t> pixels;

  private:
    int m_width = 0;
    int m_height = 0;
};

struct Scenario {
    const char* name;
    double scale;
    double frame_ms;
    int frames;
    bool play; // a hit every 125 ms on pads in turn
};

class PresentedFrames : public testing::TestWithParam<Scenario> {};

TEST_P(PresentedFrames, EveryFrameShowsTheWholeRender) {
    const Scenario& c = GetParam();
    windowpng::Scene s = ui_test::scene("rest");
    render::Presenter presenter;
    MemoryTarget target;
    double t = s.now_ms;
    if (!c.play) // the face falls asleep first
        for (const double end = t + 10000; t < end; t += c.frame_ms)
            ui_test::draw(s, t);
    double next_hit = t;
    int pad = 0;
    int incremental = 0;
    for (int frame = 0; frame < c.frames; ++frame, t += c.frame_ms) {
        if (c.play && t >= next_hit) {
            pad = (pad + 4) % 9;
            square::square_on_hit(s.model.square_state, pad, t, 0.8);
            s.model.pad_hit_ms[std::size_t(pad)] = t;
            next_hit = t + 125;
        }
        const draw::DisplayList list = ui_test::draw(s, t);
        const ui::WindowLayout layout = ui::compute_layout(s.model, t);
        const auto width = std::uint32_t(std::lround(layout.width * c.scale));
        const auto height = std::uint32_t(std::lround(layout.height * c.scale));
        const render::PresentReport report = render::present_frame(
            presenter, {&target, width, height, c.scale, false, std::this_thread::get_id()}, list, 1);
        incremental += report.kind == render::FrameKind::Incremental;
        render::PixelBuffer whole =
            render::render_display_list(list, 0, 0, std::uint16_t(width), std::uint16_t(height), c.scale);
        render::swap_red_blue(whole.rgba); // to the back buffer's B, G, R, A
        // Cairo's coverage at a curved edge can come out one or a few levels apart when a region
        // is rendered on its own; anything left stale or rendered wrong differs by far more.
        std::size_t differing = 0;
        int most = 0;
        for (std::size_t i = 0; i < whole.rgba.size(); ++i)
            if (const int d = std::abs(int(target.pixels[i]) - int(whole.rgba[i])); d > 0) {
                ++differing;
                most = std::max(most, d);
            }
        ASSERT_LE(most, 8) << "frame " << frame << " at " << t << " ms";
        ASSERT_LE(differing, 256u) << "frame " << frame << " at " << t << " ms";
    }
    EXPECT_GT(incremental, c.frames / 2) << "the frames should mostly be incremental";
}

INSTANTIATE_TEST_SUITE_P(Window, PresentedFrames,
                         testing::Values(Scenario{"Idle1", 1, 1000.0 / 30, 40, false},
                                         Scenario{"Idle2", 2, 1000.0 / 30, 40, false},
                                         Scenario{"Played1", 1, 1000.0 / 60, 40, true},
                                         Scenario{"Played2", 2, 1000.0 / 60, 40, true}),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
