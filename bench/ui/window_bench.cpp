// The main window's real frame, drawn and presented the way the program does it each time it
// redraws: draw_main_window into a list, then present_frame into a window's back buffer in memory.
// The reference is the same frame rendered whole by the rasteriser, measured in the same run.
#include "render/presenter.h"
#include "render/rasterise.h"
#include "square/square.h"
#include "support/memory_target.h"
#include "text/layout.h"
#include "ui/layout.h"
#include "ui/window.h"
#include "windowpng/scenes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

namespace {

using bench_support::MemoryTarget;

constexpr double FRAME_MS = 1000.0 / 60;
constexpr double IDLE_FRAME_MS = 1000.0 / 30;

// One window on screen: its state, its presenter and its back buffer.
struct Window {
    explicit Window(std::string_view scene, double scale, bool wide = false)
        : fonts(text::make_font_context()), scene(*windowpng::make_scene(scene, wide, fonts)), scale(scale) {}

    // Draws and presents one frame at t, as redraw_main_window does.
    render::PresentReport frame(double t) {
        draw::clear_display_list(list);
        ui::draw_main_window(list, fonts, scene.model, scene.frame, scene.inputs, t);
        const ui::WindowLayout layout = ui::compute_layout(scene.model, t);
        const render::PresentWindow window{&target,
                                           std::uint32_t(std::lround(layout.width * scale)),
                                           std::uint32_t(std::lround(layout.height * scale)),
                                           scale,
                                           false,
                                           std::this_thread::get_id()};
        return render::present_frame(presenter, window, list, 1.0);
    }

    text::FontContext fonts;
    windowpng::Scene scene;
    double scale;
    draw::DisplayList list;
    render::Presenter presenter;
    MemoryTarget target;
};

// What the frames did: the share of each kind, and the device pixels and rectangles rendered per
// frame.
struct FrameCounts {
    std::array<int, 4> kinds{};
    double pixels = 0;
    double rects = 0;
    double passes = 0;

    void add(const render::PresentReport& report) {
        ++kinds[std::size_t(report.kind)];
        rects += double(report.rendered.size());
        passes += double(report.passes);
        for (const render::DirtyRect& r : report.rendered)
            pixels += double(r.w) * r.h;
    }
};

void count_kinds(benchmark::State& state, const FrameCounts& counts) {
    const std::array<int, 4>& kinds = counts.kinds;
    const double frames = double(kinds[0] + kinds[1] + kinds[2] + kinds[3]);
    state.counters["unchanged"] = kinds[1] / frames;
    state.counters["incremental"] = kinds[2] / frames;
    state.counters["full"] = kinds[3] / frames;
    state.counters["px"] = counts.pixels / frames;
    state.counters["rects"] = counts.rects / frames;
    state.counters["passes"] = counts.passes / frames;
}

// Reference: the rest frame rendered whole, every tile, without the presenter.
void BM_reference_full_render(benchmark::State& state) {
    Window w("rest", double(state.range(0)));
    w.frame(w.scene.now_ms);
    const ui::WindowLayout layout = ui::compute_layout(w.scene.model, w.scene.now_ms);
    for (auto _ : state) {
        render::PixelBuffer pixels =
            render::render_display_list(w.list, 0, 0, std::uint16_t(layout.width * w.scale),
                                        std::uint16_t(layout.height * w.scale), w.scale);
        benchmark::DoNotOptimize(pixels.rgba.data());
    }
}

// An unchanged list: every frame draws the same state at the same time, so the presenter finds no
// changed command and renders nothing. What is left is the cost of drawing the list and comparing
// it. (A window on screen is never like this for long: see the idle frame.)
void BM_window_unchanged_list(benchmark::State& state) {
    Window w("rest", double(state.range(0)));
    w.frame(w.scene.now_ms);
    FrameCounts counts;
    for (auto _ : state)
        counts.add(w.frame(w.scene.now_ms));
    count_kinds(state, counts);
}

// Drawing alone, for the split between drawing and presenting.
void BM_window_draw_only(benchmark::State& state) {
    Window w("rest", 1);
    for (auto _ : state) {
        draw::clear_display_list(w.list);
        ui::draw_main_window(w.list, w.fonts, w.scene.model, w.scene.frame, w.scene.inputs, w.scene.now_ms);
        benchmark::DoNotOptimize(w.list.commands.data());
    }
}

// The unchanged list again, with a new list every frame, as a caller that does not keep its list
// between frames.
void BM_window_unchanged_new_list(benchmark::State& state) {
    Window w("rest", 1);
    w.frame(w.scene.now_ms);
    for (auto _ : state) {
        w.list = {};
        benchmark::DoNotOptimize(w.frame(w.scene.now_ms).kind);
    }
}

// The window at rest as the idle pacing draws it, which is its real resting state: a frame every
// 33.333 ms with the display's face asleep, breathing, its Z letters rising now and then. The face
// falls asleep before the measurement starts.
void BM_window_idle(benchmark::State& state) {
    Window w("rest", double(state.range(0)));
    double t = w.scene.now_ms;
    for (const double end = t + 10000; t < end; t += IDLE_FRAME_MS)
        w.frame(t);
    if (w.scene.model.square_state.mood != square::FaceMood::Asleep)
        state.SkipWithError("the face did not fall asleep");
    FrameCounts counts;
    for (auto _ : state)
        counts.add(w.frame(t += IDLE_FRAME_MS));
    count_kinds(state, counts);
}

// Someone playing: a hit every 125 ms on pads in turn (ripples, sparks, presses, the face), a frame
// every 16.667 ms.
void BM_window_square_animates(benchmark::State& state) {
    Window w("rest", double(state.range(0)));
    double t = w.scene.now_ms;
    double next_hit = t;
    int pad = 0;
    w.frame(t);
    FrameCounts counts;
    for (auto _ : state) {
        t += FRAME_MS;
        if (t >= next_hit) {
            pad = (pad + 4) % 9;
            square::square_on_hit(w.scene.model.square_state, pad, t, 0.8);
            w.scene.model.pad_hit_ms[std::size_t(pad)] = t;
            next_hit = t + 125;
        }
        counts.add(w.frame(t));
    }
    count_kinds(state, counts);
}

// Switching layouts back and forth: 18 frames of each 280 ms switch (the window's size changes every
// frame, so every one is rendered whole), then a frame at rest in the new layout.
void BM_window_layout_switch(benchmark::State& state) {
    Window w("rest", double(state.range(0)));
    double t = w.scene.now_ms;
    w.frame(t);
    FrameCounts counts;
    for (auto _ : state) {
        t += FRAME_MS;
        if (t - w.scene.model.layout_switch_ms > ui::LAYOUT_TRANSITION_MS + FRAME_MS) {
            w.scene.model.previous_layout = w.scene.model.wide ? 1 : 0;
            w.scene.model.wide = !w.scene.model.wide;
            w.scene.model.layout_switch_ms = t;
        }
        counts.add(w.frame(t));
    }
    count_kinds(state, counts);
}

BENCHMARK(BM_reference_full_render)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_window_unchanged_list)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_window_unchanged_new_list)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_window_draw_only)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_window_idle)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_window_square_animates)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_window_layout_switch)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
