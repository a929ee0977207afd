// What the accessibility tree costs each frame while a reader listens: the signature of the frame
// and its comparison with the last one (all an unchanged frame pays), and the whole tree a changed
// frame builds on top. The reference is drawing the same frame (draw_main_window), measured in the
// same run; the figures to read are the ratios against it.
#include "a11y/a11y.h"
#include "text/layout.h"
#include "ui/window.h"
#include "windowpng/scenes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char* const SCENES[] = {"rest", "take", "custom"};

struct Frame {
    explicit Frame(const char* name)
        : fonts(text::make_font_context()), scene(*windowpng::make_scene(name, false, fonts)) {
        windowpng::draw_scene(scene, fonts);
    }
    text::FontContext fonts;
    windowpng::Scene scene;
};

// The reference: one frame of the main window drawn into its list.
void BM_DrawFrame(benchmark::State& state) {
    Frame f(SCENES[state.range(0)]);
    draw::DisplayList list;
    double t = f.scene.now_ms;
    for (auto _ : state) {
        draw::clear_display_list(list);
        ui::draw_main_window(list, f.fonts, f.scene.model, f.scene.frame, f.scene.inputs, t);
        benchmark::DoNotOptimize(list.commands.data());
    }
    state.SetLabel(SCENES[state.range(0)]);
}

// Every frame with a reader: the signature built and compared with the last one.
void BM_SignatureAndCompare(benchmark::State& state) {
    Frame f(SCENES[state.range(0)]);
    std::string last;
    std::string signature;
    a11y::accessibility_signature(f.scene.model, f.scene.frame, 1.0, last);
    for (auto _ : state) {
        a11y::accessibility_signature(f.scene.model, f.scene.frame, 1.0, signature);
        benchmark::DoNotOptimize(signature == last);
    }
    state.counters["items"] = double(f.scene.frame.items.size());
    state.SetLabel(SCENES[state.range(0)]);
}

// A frame whose tree changed builds the whole tree as well.
void BM_BuildTree(benchmark::State& state) {
    Frame f(SCENES[state.range(0)]);
    for (auto _ : state) {
        platform::AccessTree tree = a11y::build_accessibility_nodes(f.scene.model, f.scene.frame, 1.0);
        benchmark::DoNotOptimize(tree.children.data());
    }
    state.SetLabel(SCENES[state.range(0)]);
}

BENCHMARK(BM_DrawFrame)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SignatureAndCompare)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildTree)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
