// The output callback's cost for a 128-frame device buffer with eight voices sounding, for mono,
// stereo and 6-channel devices, against engine_render alone into the two scratch buffers (the
// reference: what is left is the interleaving).
#include "audio/output.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr std::int32_t BLOCK = 128;
constexpr std::int32_t SAMPLE_FRAMES = 10 * 48000;
constexpr int VOICES = 8;
// New hits before the old ones reach the end of the sample.
constexpr std::int64_t RETRIGGER_BLOCKS = SAMPLE_FRAMES / BLOCK - 100;

engine::EngineCore* sounding_engine() {
    engine::EngineCore* core = engine::engine_new(48000);
    std::vector<float> left(SAMPLE_FRAMES), right(SAMPLE_FRAMES);
    for (std::int32_t i = 0; i < SAMPLE_FRAMES; ++i) {
        left[std::size_t(i)] = 0.01f * float(i % 97) / 97.0f;
        right[std::size_t(i)] = -0.01f * float(i % 89) / 89.0f;
    }
    engine::engine_set_pad_sample(core, 0, engine::sample_new(left.data(), right.data(), SAMPLE_FRAMES));
    return core;
}

void trigger_all(engine::EngineCore* core) {
    for (int v = 0; v < VOICES; ++v)
        engine::engine_trigger(core, 0, 1.0f, 100);
}

void BM_EngineRenderOnly(benchmark::State& state) {
    auto buffers = std::make_unique<audio::OutputCallbackState>();
    engine::EngineCore* core = sounding_engine();
    std::int64_t blocks = 0;
    for (auto _ : state) {
        if (blocks++ % RETRIGGER_BLOCKS == 0)
            trigger_all(core);
        engine::engine_render(core, buffers->left.data(), buffers->right.data(), BLOCK);
        benchmark::DoNotOptimize(buffers->left.data());
        benchmark::DoNotOptimize(buffers->right.data());
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
    engine::engine_free(core);
}

void BM_FillOutputBuffer(benchmark::State& state) {
    auto callback = std::make_unique<audio::OutputCallbackState>();
    callback->engine = sounding_engine();
    callback->channels = std::size_t(state.range(0));
    std::vector<float> device(std::size_t(BLOCK) * callback->channels);
    std::int64_t blocks = 0;
    for (auto _ : state) {
        if (blocks++ % RETRIGGER_BLOCKS == 0)
            trigger_all(callback->engine);
        audio::fill_output_buffer(*callback, device);
        benchmark::DoNotOptimize(device.data());
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
    engine::engine_free(callback->engine);
}

BENCHMARK(BM_EngineRenderOnly);
BENCHMARK(BM_FillOutputBuffer)->Arg(1)->Arg(2)->Arg(6);

} // namespace

BENCHMARK_MAIN();
