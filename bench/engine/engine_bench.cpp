// engine_render with 48 sounding voices in 128-frame blocks at 48 kHz, against the floor of the same
// work: a plain loop that sums 48 buffers with a gain, reading the same sample memory, then the master
// stage (the volume gain, and tanh for values beyond +-1). Beside the steady case, the two hard ones:
// 48 Open hats being choked (every voice on its decaying envelope) and 48 voices loud enough to clip.
//
// Prints, after the runs, the engine's nanoseconds per output frame, its ratio to the floor and the
// share of one core it takes at 48 kHz, from the median of the runs (--benchmark_repetitions=N).
#include "engine/core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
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

// Quiet noise, so that nothing clips and every value is worth reading; loud noise makes 48 voices clip.
std::vector<float> noise(std::uint32_t seed, float level = 0.01f) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-level, level);
    std::vector<float> out(SAMPLE_FRAMES);
    for (float& v : out)
        v = value(random);
    return out;
}

struct Samples {
    std::vector<float> left[std::size(PADS)];
    std::vector<float> right[std::size(PADS)];
    explicit Samples(float level) {
        for (std::size_t i = 0; i < std::size(PADS); ++i) {
            left[i] = noise(std::uint32_t(2 * i + 1), level);
            right[i] = noise(std::uint32_t(2 * i + 2), level);
        }
    }
};

const Samples& samples(bool loud = false) {
    static const Samples quiet(0.01f);
    static const Samples clipping(0.5f);
    return loud ? clipping : quiet;
}

// One voice per block, so the 48 voices read 48 different places of the samples.
void start_48_voices(engine::EngineCore* core, float* left, float* right) {
    for (int v = 0; v < engine::ENGINE_VOICES; ++v) {
        engine::engine_trigger(core, PADS[std::size_t(v) % std::size(PADS)], 1.0f, 100);
        engine::engine_render(core, left, right, BLOCK);
    }
}

// A core with a long noise sample on every pad but the Hat.
engine::EngineCore* make_core(bool loud = false) {
    engine::EngineCore* core = engine::engine_new(RATE);
    for (std::size_t i = 0; i < std::size(PADS); ++i)
        engine::sample_free(engine::engine_set_pad_sample(
            core, PADS[i],
            engine::sample_new(samples(loud).left[i].data(), samples(loud).right[i].data(), SAMPLE_FRAMES)));
    return core;
}

enum class Case { Steady, ChokedOpenHats, Clipping };

// 48 voices; for the choked case every voice plays the Open hat and is put on a decaying envelope as a
// Hat hit does, slow enough that none dies away before the voices start again.
void start_case(engine::EngineCore* core, float* left, float* right, Case which) {
    if (which != Case::ChokedOpenHats) {
        start_48_voices(core, left, right);
        return;
    }
    for (int v = 0; v < engine::ENGINE_VOICES; ++v) {
        engine::engine_trigger(core, engine::OPEN_HAT_PAD, 1.0f, 100);
        engine::engine_render(core, left, right, BLOCK);
    }
    for (engine::Voice& voice : core->voices)
        voice.decay = 0.9999999f;
}

void render_case(benchmark::State& state, Case which) {
    engine::EngineCore* core = make_core(which == Case::Clipping);
    std::vector<float> left(BLOCK), right(BLOCK);
    start_case(core, left.data(), right.data(), which);
    std::int64_t blocks_left = RESTART_BLOCKS;
    for (auto _ : state) {
        engine::engine_render(core, left.data(), right.data(), BLOCK);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
        if (--blocks_left == 0) {
            // The voices near their ends: start 48 new ones (stealing the old) outside the timing.
            state.PauseTiming();
            start_case(core, left.data(), right.data(), which);
            blocks_left = RESTART_BLOCKS;
            state.ResumeTiming();
        }
    }
    const auto busy = std::count_if(std::begin(core->voices), std::end(core->voices),
                                    [](const engine::Voice& voice) { return voice.sample != nullptr; });
    if (busy != engine::ENGINE_VOICES)
        state.SkipWithError("not every voice was sounding");
    if (which == Case::Clipping && core->peak.load() <= 0.0f)
        state.SkipWithError("nothing reached the master stage");
    state.SetItemsProcessed(state.iterations() * BLOCK);
    engine::engine_free(core);
}

void BM_engine_render_48_voices(benchmark::State& state) {
    render_case(state, Case::Steady);
}
void BM_engine_render_48_choked_open_hats(benchmark::State& state) {
    render_case(state, Case::ChokedOpenHats);
}
void BM_engine_render_48_clipping_voices(benchmark::State& state) {
    render_case(state, Case::Clipping);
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
        // The master stage: the volume's gain, and tanh beyond +-1.
        const float m = 0.8f * 0.8f * 1.4f;
        for (std::int32_t k = 0; k < BLOCK; ++k) {
            out_left[k] *= m;
            out_right[k] *= m;
            if (out_left[k] > 1.0f || out_left[k] < -1.0f)
                out_left[k] = std::tanh(out_left[k]);
            if (out_right[k] > 1.0f || out_right[k] < -1.0f)
                out_right[k] = std::tanh(out_right[k]);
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
BENCHMARK(BM_engine_render_48_choked_open_hats);
BENCHMARK(BM_engine_render_48_clipping_voices);

// Keeps every run's time per block of each benchmark for the summary's medians.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            // With --benchmark_report_aggregates_only the runs arrive as their median only.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            const double ns =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            (median ? medians_ns : runs_ns)[run.run_name.function_name].push_back(ns);
        }
    }
    std::optional<double> median_ns(const std::string& name) {
        if (auto aggregate = medians_ns.find(name);
            aggregate != medians_ns.end() && !aggregate->second.empty())
            return aggregate->second.front();
        auto found = runs_ns.find(name);
        if (found == runs_ns.end() || found->second.empty())
            return std::nullopt;
        std::vector<double> values = found->second;
        std::ranges::sort(values);
        const std::size_t n = values.size();
        return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    }
    std::map<std::string, std::vector<double>> runs_ns;
    std::map<std::string, std::vector<double>> medians_ns;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto floor = reporter.median_ns("BM_reference_sum_48_buffers");
    if (!floor)
        return 0;
    const double floor_ns = *floor / BLOCK;
    std::printf("\nengine_render, 48 voices, %d-frame blocks at 48 kHz (medians of the runs):\n", BLOCK);
    std::printf("  floor (48 buffers summed with a gain, then the master stage): %.2f ns per output frame\n",
                floor_ns);
    const std::pair<const char*, const char*> cases[] = {
        {"BM_engine_render_48_voices", "steady"},
        {"BM_engine_render_48_choked_open_hats", "48 choked Open hats"},
        {"BM_engine_render_48_clipping_voices", "48 voices clipping"},
    };
    for (auto [name, label] : cases) {
        auto engine = reporter.median_ns(name);
        if (!engine)
            continue;
        const double engine_ns = *engine / BLOCK;
        std::printf("  %-20s %.2f ns per output frame, %.2fx the floor, %.3f %% of one core at 48 kHz\n",
                    label, engine_ns, engine_ns / floor_ns, engine_ns * RATE / 1e9 * 100.0);
    }
    std::printf("  (target for the steady engine: within 1.5x the floor, under 1 %% of one core)\n");
    return 0;
}
