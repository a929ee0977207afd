// Frame costs of the drawing engine: full, incremental and unchanged frames of a window-sized list,
// and a video frame.
#include "draw/siphash.h"
#include "render/presenter.h"
#include "render/rasterise.h"
#include "support/memory_target.h"
#include "text/text.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using bench_support::MemoryTarget;

void fill(draw::DisplayList& list, const draw::Path& path, std::uint32_t colour, float alpha = 1) {
    list.commands.emplace_back(draw::FillPath{path, {}, draw::rgb_hex(colour, alpha), {}});
}

void stroke(draw::DisplayList& list, const draw::Path& path, double width, std::uint32_t colour) {
    list.commands.emplace_back(draw::StrokePath{path, {.width = width}, {}, draw::rgb_hex(colour)});
}

// A list shaped like the tall main window (328 × 684) in the order the window draws it: 300
// commands, 30 of them glyph runs. The display's cells are plain rectangles inside the display's
// layer; then the nine pads with their key and name labels and a press ring, the bottom bar with
// its faces, labels and icons, and the border ring. `lit` picks the one bright cell, so that two
// lists differ in exactly one command.
draw::DisplayList window_list(text::FontContext& fonts, int lit) {
    constexpr std::size_t COMMANDS = 300;
    constexpr std::size_t OTHERS = 44 + 30; // everything but the cells, glyph runs included
    draw::DisplayList list;
    fill(list, draw::squircle_path({0, 0, 328, 684}, 20), 0x161616);
    list.commands.emplace_back(draw::PushLayer{draw::squircle_path({12, 12, 316, 316}, 12), {}, 1});
    fill(list, draw::rect_path({12, 12, 316, 316}), 0x121212);
    const double q = (304.0 + 1) / 16;
    for (std::size_t i = 0; i < COMMANDS - OTHERS; ++i) {
        const double x = 12 + double(i % 16) * q, y = 12 + double(i / 16) * q;
        fill(list, draw::rect_path({x, y, x + q - 1, y + q - 1}), int(i) == lit ? 0xFF4D2E : 0x1F1F1F);
    }
    list.commands.emplace_back(draw::PopLayer{});
    const char* names[9] = {"808", "Shaker", "Crash", "Hat", "Open hat", "Rim", "Kick", "Snare", "Clap"};
    const char* keys[9] = {"Q", "W", "E", "A", "S", "D", "Z", "X", "C"};
    for (int p = 0; p < 9; ++p) {
        const double x = 12 + (p % 3) * 104.0, y = 328 + (p / 3) * 104.0;
        if (p == 4)
            stroke(list, draw::squircle_path({x - 4, y - 4, x + 100, y + 100}, 16), 2, 0x3366CC);
        fill(list, draw::squircle_path({x, y, x + 96, y + 96}, 12), 0x3366CC + std::uint32_t(p) * 0x090909);
        text::draw_layout(fonts, list, {}, keys[p], x + 9, y + 7, 40, -0.8f, false, draw::rgb_hex(0x101010));
        text::draw_layout(fonts, list, {}, names[p], x + 10, y + 96 - 8 - 16.8, 14, 0, false,
                          draw::rgb_hex(0x101010));
    }
    const double bar = 652, ty = bar + (28 - 16.8) / 2;
    for (int b = 0; b < 6; ++b) // bar faces: record, play, audio, MIDI, video, drop
        draw::push_filled_rounded_rect(list, {12 + b * 40.0, bar, 12 + b * 40.0 + 34, bar + 28}, 0x222222);
    fill(list, draw::squircle_path({19, bar + 7, 33, bar + 21}, 7), 0xFF4D2E); // record dot
    const char* labels[12] = {"Audio", "MIDI", "Video", "0:12", "120 BPM", "Ripples",
                              "x",     "1/16", "+",     "-",    "%",       "88"};
    for (int l = 0; l < 12; ++l)
        text::draw_layout(fonts, list, {}, labels[l], 14 + l * 26.0, ty, 14, 0, l == 3 || l == 4,
                          draw::rgb_hex(0xA8A8A8));
    draw::push_filled_rounded_rect(list, {254, bar, 282, bar + 28}, 0x222222);   // volume
    draw::push_filled_rounded_rect(list, {288, bar, 316, bar + 28}, 0x222222);   // pin
    fill(list, draw::squircle_path({260, bar + 7, 268, bar + 21}, 2), 0xA8A8A8); // speaker
    fill(list, draw::squircle_path({295, bar + 7, 309, bar + 21}, 4), 0xA8A8A8); // pin
    const draw::Path wave = {draw::PathElement::move_to(270, bar + 9),
                             draw::PathElement::quad_to({273, bar + 14}, {270, bar + 19})};
    stroke(list, wave, 1.3, 0xA8A8A8);
    stroke(list, wave, 1.3, 0xA8A8A8);
    while (list.commands.size() + 1 < COMMANDS) // the remaining icon parts
        fill(list, draw::squircle_path({200, bar + 10, 206, bar + 16}, 2), 0xA8A8A8);
    draw::Path ring = draw::squircle_path({0, 0, 328, 684}, 20);
    const draw::Path inner = draw::squircle_path({1.5, 1.5, 326.5, 682.5}, 18.5);
    ring.insert(ring.end(), inner.begin(), inner.end());
    list.commands.emplace_back(
        draw::FillPath{ring, {}, draw::rgb_hex(0xEDEDED, 0.4f), draw::FillRule::EvenOdd});
    return list;
}

struct Scene {
    text::FontContext fonts = text::make_font_context();
    draw::DisplayList a = window_list(fonts, 17);
    draw::DisplayList b = window_list(fonts, 18);

    Scene() {
        std::size_t runs = 0;
        for (const draw::DrawCmd& cmd : a.commands)
            runs += std::holds_alternative<draw::GlyphRun>(cmd);
        if (a.commands.size() != 300 || runs != 30)
            std::fprintf(stderr, "the window list has %zu commands and %zu glyph runs\n", a.commands.size(),
                         runs);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

render::PresentWindow window_of(MemoryTarget& target, double scale) {
    return {&target, std::uint32_t(328 * scale), std::uint32_t(684 * scale), scale,
            false,   std::this_thread::get_id()};
}

// Every frame full: a decorated window is never presented incrementally, so this is the whole
// rendering and copying cost with the buffers already in place.
void BM_FullFrame(benchmark::State& state) {
    const double scale = double(state.range(0));
    MemoryTarget target;
    render::Presenter presenter;
    render::PresentWindow window = window_of(target, scale);
    window.decorated = true;
    for (auto _ : state) {
        const render::PresentReport report = render::present_frame(presenter, window, scene().a, 1);
        if (report.kind != render::FrameKind::Full)
            state.SkipWithError("not full");
    }
}
BENCHMARK(BM_FullFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The first frame of a window: its frame and back buffer are allocated anew.
void BM_FirstFrame(benchmark::State& state) {
    MemoryTarget target;
    render::Presenter presenter;
    const render::PresentWindow window = window_of(target, 1);
    for (auto _ : state) {
        render::drop_window_backbuffer(presenter, window);
        benchmark::DoNotOptimize(render::present_frame(presenter, window, scene().a, 1));
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

void BM_IncrementalFrame(benchmark::State& state) {
    MemoryTarget target;
    render::Presenter presenter;
    const render::PresentWindow window = window_of(target, 1);
    render::present_frame(presenter, window, scene().a, 1);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip; // one cell changes colour every frame
        const render::PresentReport report =
            render::present_frame(presenter, window, flip ? scene().b : scene().a, 1);
        if (report.kind != render::FrameKind::Incremental)
            state.SkipWithError("not incremental");
    }
}
BENCHMARK(BM_IncrementalFrame)->Unit(benchmark::kMillisecond);

void BM_UnchangedFrame(benchmark::State& state) {
    MemoryTarget target;
    render::Presenter presenter;
    const render::PresentWindow window = window_of(target, 1);
    render::present_frame(presenter, window, scene().a, 1);
    for (auto _ : state) {
        const render::PresentReport report = render::present_frame(presenter, window, scene().a, 1);
        if (report.kind != render::FrameKind::Unchanged)
            state.SkipWithError("not unchanged");
    }
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMillisecond);

// A portrait video frame: an opaque background, the display's cells, nine large pads with their
// key and name labels, and the title.
draw::DisplayList video_list(text::FontContext& fonts) {
    draw::DisplayList list;
    fill(list, draw::rect_path({0, 0, 1080, 1920}), 0x0D0D0D);
    list.commands.emplace_back(draw::PushLayer{draw::squircle_path({144.8, 154, 935.2, 944.4}, 31.2), {}, 1});
    for (int i = 0; i < 256; ++i) {
        const double x = 144.8 + (i % 16) * 49.4, y = 154 + (i / 16) * 49.4;
        fill(list, draw::rect_path({x, y, x + 48.4, y + 48.4}), i % 7 == 0 ? 0xFFB02E : 0x1F1F1F);
    }
    list.commands.emplace_back(draw::PopLayer{});
    const char* names[9] = {"808", "Shaker", "Crash", "Hat", "Open hat", "Rim", "Kick", "Snare", "Clap"};
    for (int p = 0; p < 9; ++p) {
        const double x = 144.8 + (p % 3) * 268.0, y = 1000 + (p / 3) * 268.0;
        fill(list, draw::squircle_path({x, y, x + 254, y + 254}, 31.2),
             0x3366CC + std::uint32_t(p) * 0x090909);
        text::draw_layout(fonts, list, {}, std::string(1, "QWEASDZXC"[p]), x + 23.4, y + 18.2, 104, -2.08f,
                          false, draw::rgb_hex(0x101010));
        text::draw_layout(fonts, list, {}, names[p], x + 26, y + 254 - 20.8 - 43.7, 36.4f, 0, false,
                          draw::rgb_hex(0x101010));
    }
    text::draw_layout(fonts, list, {}, "Quillon", 400, 966 - 100, 84, -1.68f, false, draw::rgb_hex(0xEDEDED));
    return list;
}

void BM_VideoFrame(benchmark::State& state) {
    static const draw::DisplayList list = video_list(scene().fonts);
    for (auto _ : state)
        benchmark::DoNotOptimize(render::render_display_list(list, 0, 0, 1080, 1920, 1));
}
BENCHMARK(BM_VideoFrame)->Unit(benchmark::kMillisecond);

// References measured in the same run, for reading the figures above as ratios: hashing 64 KiB
// (about what the presenter fingerprints per frame of the window list) and copying one
// 328 × 684 frame.
void BM_ReferenceHash64KiB(benchmark::State& state) {
    const std::vector<std::uint8_t> data(65536, 7);
    for (auto _ : state) {
        draw::SipHasher13 h;
        h.write(data);
        benchmark::DoNotOptimize(h.finish());
    }
}
BENCHMARK(BM_ReferenceHash64KiB)->Unit(benchmark::kMillisecond);

void BM_ReferenceFrameCopy(benchmark::State& state) {
    const std::vector<std::uint8_t> from(std::size_t(328) * 684 * 4, 1);
    std::vector<std::uint8_t> to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ReferenceFrameCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
