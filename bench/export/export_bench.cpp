// The take writers, which run on the UI thread: write_take_wav of a 60 s take (mixdown, samples,
// file) and write_take_midi of 10 000 hits, each beside a reference measured in the same run (a
// plain write of the same number of bytes, and a stable sort of as many 64-bit values as the MIDI
// writer sorts), so that the figures read as ratios on any machine.
#include "export/export.h"
#include "support/noise_kit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr double TAKE_SECONDS = 60.0;
constexpr int MIDI_HITS = 10000;

// A cache folder of the benchmark's own, emptied of take folders between runs.
struct Cache {
    Cache() : root(fs::temp_directory_path() / ("quillon-export-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(root);
        ::setenv("XDG_CACHE_HOME", root.c_str(), 1);
    }
    ~Cache() { fs::remove_all(root); }
    void clear_takes() const { fs::remove_all(root / "Quillon" / "Quillon Takes"); }
    fs::path root;
};
const Cache& cache() {
    static Cache instance;
    return instance;
}

// A ready take at 120 BPM with a hit every sixteenth over `seconds`, pads in turn.
model::Model take(double seconds, std::size_t hits) {
    model::Model m;
    m.record_state = model::RecordState::TakeReady;
    m.take_bpm = 120;
    m.loop_length = seconds;
    m.volume = 0.7;
    for (std::size_t i = 0; i < hits; ++i)
        m.take_events.push_back({i % 9, double(i) * seconds / double(hits), 100, 1});
    return m;
}

void BM_WriteTakeWav60s(benchmark::State& state) {
    const Cache& folders = cache();
    model::Model m = take(TAKE_SECONDS, std::size_t(TAKE_SECONDS * 8));
    m.audio_control.shared = std::make_shared<audio::AudioShared>(nullptr, [] { return 0.0; });
    m.audio_control.shared->pad_sounds = bench_support::noise_kit();
    for (auto _ : state) {
        auto path = exporting::write_take_wav(m);
        if (!path)
            state.SkipWithError("write_take_wav failed");
        state.PauseTiming();
        folders.clear_takes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WriteTakeWav60s)->Unit(benchmark::kMillisecond);

// Reference: the same number of bytes written to a new file in one call.
void BM_ReferenceWriteSameBytes(benchmark::State& state) {
    const Cache& folders = cache();
    const std::size_t bytes =
        44 + 4 * std::size_t(std::ceil((TAKE_SECONDS + exporting::WAV_TAIL_SECONDS) * 44100));
    std::vector<char> data(bytes, 1);
    const fs::path file = folders.root / "reference.raw";
    for (auto _ : state) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, data.data(), data.size()) != ssize_t(data.size()))
            state.SkipWithError("write failed");
        ::close(fd);
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReferenceWriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_WriteTakeMidi10000Hits(benchmark::State& state) {
    const Cache& folders = cache();
    const model::Model m = take(MIDI_HITS / 8.0, MIDI_HITS);
    for (auto _ : state) {
        auto path = exporting::write_take_midi(m);
        if (!path)
            state.SkipWithError("write_take_midi failed");
        state.PauseTiming();
        folders.clear_takes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WriteTakeMidi10000Hits)->Unit(benchmark::kMicrosecond);

// Reference: a stable sort of as many ticks as the MIDI writer sorts (a note-on and a note-off per
// hit), already nearly in order as a take's are.
void BM_ReferenceStableSort20000(benchmark::State& state) {
    std::vector<std::int64_t> ticks;
    for (int i = 0; i < MIDI_HITS; ++i) {
        ticks.push_back(std::int64_t(i) * 240);
        ticks.push_back(std::int64_t(i) * 240 + 60);
    }
    for (auto _ : state) {
        std::vector<std::int64_t> copy = ticks;
        std::stable_sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_ReferenceStableSort20000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
