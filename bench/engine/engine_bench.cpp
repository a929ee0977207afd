// engine_render with 48 sounding voices in 128-frame blocks at 48 kHz, against the floor of the same
// work: a plain loop that sums 48 buffers with a gain, reading the same sample memory.
//
// Prints, after the runs, the engine's nanoseconds per output frame, its ratio to the floor and the
// share of one core it takes at 48 kHz. Pass --benchmark_repetitions=N to take the best of N.
#include "engine/core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double RATE = 48000.0;
constexpr std::int32_t BLOCK = 128;
constexpr std::int32_t SAMPLE_FRAMES = 10 * 48000;
// Blocks rendered before the voices near the ends of their samples and start again.
constexpr std::int64_t RESTART_BLOCKS = SAMPLE_FRAMES / BLOCK - 2 * 48;
// Every pad but the Hat, whose hits would choke the Open hat and end its voices early.
constexpr std::uint32_t PADS[] = {0, 1, 2, 4, 5, 6, 7, 8};

// Quiet noise, so that nothing clips and every value is worth reading.
std::vector<float> noise(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.01f, 0.01f);
    std::vector<float> out(SAMPLE_FRAMES);
    for (float& v : out)
        v = value(random);
    return out;
}

struct Samples {
    std::vector<float> left[std::size(PADS)];
    std::vector<float> right[std::size(PADS)];
    Samples() {
        for (std::size_t i = 0; i < std::size(PADS); ++i) {
            left[i] = noise(std::uint32_t(2 * i + 1));
            right[i] = noise(std::uint32_t(2 * i + 2));
        }
    }
};

const Samples& samples() {
    static const Samples s;
    return s;
}

// One voice per block, so the 48 voices read 48 different places of the samples.
void start_48_voices(engine::EngineCore* core, float* left, float* right) {
    for (int v = 0; v < engine::ENGINE_VOICES; ++v) {
        engine::engine_trigger(core, PADS[std::size_t(v) % std::size(PADS)], 1.0f, 100);
        engine::engine_render(core, left, right, BLOCK);
    }
}

// A core with a long noise sample on every pad but the Hat.
engine::EngineCore* make_core() {
    engine::EngineCore* core = engine::engine_new(RATE);
    for (std::size_t i = 0; i < std::size(PADS); ++i)
        engine::sample_free(engine::engine_set_pad_sample(
            core, PADS[i],
            engine::sample_new(samples().left[i].data(), samples().right[i].data(), SAMPLE_FRAMES)));
    return core;
}

void BM_engine_render_48_voices(benchmark::State& state) {
    engine::EngineCore* core = make_core();
    std::vector<float> left(BLOCK), right(BLOCK);
    start_48_voices(core, left.data(), right.data());
    std::int64_t blocks_left = RESTART_BLOCKS;
    for (auto _ : state) {
        engine::engine_render(core, left.data(), right.data(), BLOCK);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
        if (--blocks_left == 0) {
            // The voices near their ends: start 48 new ones (stealing the old) outside the timing.
            state.PauseTiming();
            start_48_voices(core, left.data(), right.data());
            blocks_left = RESTART_BLOCKS;
            state.ResumeTiming();
        }
    }
    const auto busy = std::count_if(std::begin(core->voices), std::end(core->voices),
                                    [](const engine::Voice& voice) { return voice.sample != nullptr; });
    if (busy != engine::ENGINE_VOICES)
        state.SkipWithError("not every voice was sounding");
    state.SetItemsProcessed(state.iterations() * BLOCK);
    engine::engine_free(core);
}

struct RefVoice {
    const float* left;
    const float* right;
    std::int32_t start;
    std::int32_t position;
    float gain;
};

// The floor: clear the block and add 48 stretches of sample memory with a gain. It reads the samples
// of a core made as the engine's, so both read memory laid out alike.
void BM_reference_sum_48_buffers(benchmark::State& state) {
    engine::EngineCore* core = make_core();
    std::vector<RefVoice> voices;
    for (int v = 0; v < engine::ENGINE_VOICES; ++v) {
        const engine::EngineSample& sample = *core->pads[PADS[std::size_t(v) % std::size(PADS)]].load();
        const std::int32_t start = (engine::ENGINE_VOICES - v) * BLOCK;
        voices.push_back({sample.left.get(), sample.right.get(), start, start, 0.9f});
    }
    std::vector<float> left(BLOCK), right(BLOCK);
    std::int64_t blocks_left = RESTART_BLOCKS;
    for (auto _ : state) {
        float* __restrict out_left = left.data();
        float* __restrict out_right = right.data();
        std::fill(out_left, out_left + BLOCK, 0.0f);
        std::fill(out_right, out_right + BLOCK, 0.0f);
        for (RefVoice& voice : voices) {
            const float* __restrict l = voice.left + voice.position;
            const float* __restrict r = voice.right + voice.position;
            const float g = voice.gain;
            for (std::int32_t k = 0; k < BLOCK; ++k) {
                out_left[k] += l[k] * g;
                out_right[k] += r[k] * g;
            }
            voice.position += BLOCK;
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
        if (--blocks_left == 0) {
            // Back to where the voices began, as the engine's new voices do.
            for (RefVoice& voice : voices)
                voice.position = voice.start;
            blocks_left = RESTART_BLOCKS;
        }
    }
    state.SetItemsProcessed(state.iterations() * BLOCK);
    engine::engine_free(core);
}

BENCHMARK(BM_reference_sum_48_buffers);
BENCHMARK(BM_engine_render_48_voices);

// Keeps the best time per block of each benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double ns =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            const std::string name = run.run_name.function_name;
            best_ns[name] = best_ns.contains(name) ? std::min(best_ns[name], ns) : ns;
        }
    }
    std::map<std::string, double> best_ns;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto engine = reporter.best_ns.find("BM_engine_render_48_voices");
    const auto floor = reporter.best_ns.find("BM_reference_sum_48_buffers");
    if (engine == reporter.best_ns.end() || floor == reporter.best_ns.end())
        return 0;
    const double engine_ns = engine->second / BLOCK;
    const double floor_ns = floor->second / BLOCK;
    std::printf("\nengine_render, 48 voices, %d-frame blocks at 48 kHz:\n", BLOCK);
    std::printf("  %.2f ns per output frame; floor (48 buffers summed with a gain) %.2f ns\n", engine_ns,
                floor_ns);
    std::printf("  %.2fx the floor (target: within 1.5x)\n", engine_ns / floor_ns);
    std::printf("  %.3f %% of one core at 48 kHz (target: under 1 %%)\n", engine_ns * RATE / 1e9 * 100.0);
    return 0;
}
