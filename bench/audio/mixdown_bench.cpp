// mixdown_take of a 16-bar take: how many times faster than real time (seconds of sound rendered per
// second of wall time, shown as x_realtime).
#include "audio/mixdown.h"
#include "support/noise_kit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr double BPM = 120.0;
constexpr int BARS = 16;
constexpr double STEP_SECONDS = 60.0 / BPM / 4.0; // a sixteenth
constexpr double TAKE_SECONDS = BARS * 16 * STEP_SECONDS;
constexpr double TAIL_SECONDS = 1.5;

// A busy pattern: kick on every beat, snare on two and four, a hat on every sixteenth (an open hat
// on the last of each bar), a clap and a rim now and then; times pushed off the grid a little.
std::vector<audio::MixEvent> make_take() {
    std::vector<audio::MixEvent> events;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> push(-0.01, 0.01);
    for (int step = 0; step < BARS * 16; ++step) {
        const double t = std::max(0.0, step * STEP_SECONDS + push(random));
        const int in_bar = step % 16;
        if (in_bar % 4 == 0)
            events.push_back({t, 6, 110, 1.0f});
        if (in_bar == 4 || in_bar == 12)
            events.push_back({t, 7, 100, 1.0f});
        events.push_back({t, in_bar == 15 ? 4u : 3u, 80, 0.7f});
        if (in_bar == 10)
            events.push_back({t, 8, 90, 0.8f});
        if (step % 32 == 7)
            events.push_back({t, 5, 70, 0.6f});
    }
    return events;
}

void BM_mixdown_16_bars(benchmark::State& state) {
    const audio::PadSounds kit = bench_support::noise_kit();
    const std::vector<audio::MixEvent> take = make_take();
    const double rate = static_cast<double>(state.range(0));
    const double length = TAKE_SECONDS + TAIL_SECONDS;
    for (auto _ : state) {
        audio::Mixdown mix = audio::mixdown_take(take, length, kit, 0.7f, rate);
        benchmark::DoNotOptimize(mix.left.data());
        benchmark::DoNotOptimize(mix.right.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(length, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["events"] = static_cast<double>(take.size());
}

// 44 100 Hz for the WAV export (the kit is resampled), 48 000 Hz for the video.
BENCHMARK(BM_mixdown_16_bars)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
