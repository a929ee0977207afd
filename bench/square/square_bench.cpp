// draw_square in every theme with a busy scene: each of the nine pads hit every 60 ms (a hit every
// 6.7 ms in all), frames at 60 a second, after ten seconds of the same to fill the scene's lists.
// Only the draw is timed, not the hits between frames.
//
// The reference is the floor of the same output: 256 cells written one by one, each with a colour
// and an alpha that depend on the place and the time. Prints, after the runs, each theme's microseconds per
// frame and its ratio to the floor (target: under 50 µs a frame). Pass --benchmark_repetitions=N to take the
// best of N.
#include "square/grid.h"
#include "square/square.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

using namespace square;

constexpr double FRAME_MS = 1000.0 / 60;
constexpr double PAD_EVERY_MS = 60;
constexpr double WARM_UP_MS = 10000;

// The busy performance: pad p is hit at p × 60 / 9 + 60 k ms, at strengths that vary.
struct Player {
    std::uint64_t next = 0; // hits played so far
    double time_of(std::uint64_t n) const { return 1000 + double(n) * PAD_EVERY_MS / PAD_COUNT; }
    void play_until(SquareState& state, double now) {
        for (; time_of(next) <= now; ++next)
            square_on_hit(state, int(next % PAD_COUNT), time_of(next), 0.3 + 0.7 * double(next % 7) / 6);
    }
};

void BM_reference_fill_256_cells(benchmark::State& bench) {
    SquareFrame frame{};
    double now = 1000;
    for (auto _ : bench) {
        now += FRAME_MS;
        const double base = std::fmod(now, 500) / 1000;
        for (int row = 0; row < GRID_SIZE; ++row)
            for (int column = 0; column < GRID_SIZE; ++column)
                set_cell(frame, column, row, PAD_COLORS[std::size_t(row + column) % PAD_COUNT],
                         base + column / 32.0);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}

void BM_draw_square(benchmark::State& bench) {
    const auto theme = SquareTheme(bench.range(0));
    bench.SetLabel(std::string(theme_name(theme)));
    SquareState state = new_square_state(0, 19);
    set_square_theme(state, theme);
    Player player;
    SquareFrame frame{};
    double now = 1000;
    for (; now < 1000 + WARM_UP_MS; now += FRAME_MS) {
        player.play_until(state, now);
        draw_square(frame, state, now);
    }
    for (auto _ : bench) {
        now += FRAME_MS;
        player.play_until(state, now);
        const auto start = std::chrono::steady_clock::now();
        draw_square(frame, state, now);
        benchmark::DoNotOptimize(frame);
        const auto end = std::chrono::steady_clock::now();
        bench.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

BENCHMARK(BM_reference_fill_256_cells);
BENCHMARK(BM_draw_square)->DenseRange(0, THEME_COUNT - 1)->UseManualTime();

// Keeps the best time per frame of each benchmark and theme for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double ns =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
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
    const auto floor = reporter.best_ns.find("BM_reference_fill_256_cells/");
    if (floor == reporter.best_ns.end())
        return 0;
    std::printf("\ndraw_square with every pad hit every 60 ms, frames at 60 a second:\n");
    std::printf("  floor (256 cells written one by one): %.3f us\n", floor->second / 1000);
    for (int t = 0; t < THEME_COUNT; ++t) {
        const auto run = reporter.best_ns.find("BM_draw_square/" + std::to_string(t));
        if (run == reporter.best_ns.end())
            continue;
        const double us = run->second / 1000;
        std::printf("  %-10s %7.3f us a frame, %6.1fx the floor (target: under 50 us) %s\n",
                    std::string(theme_name(SquareTheme(t))).c_str(), us, run->second / floor->second,
                    us < 50 ? "" : "OVER");
    }
    return 0;
}
