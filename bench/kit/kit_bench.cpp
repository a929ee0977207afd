// The build of a dropped kit of 400 one-shots of 0.5 s (16-bit 44.1 kHz WAV files): the wall time of
// the whole build, and the peak memory it takes above what the process held before it (peak_mb).
// The reference is decoding the same 400 files once each (decode_only), so build_kit / decode_only
// shows what the walk, the measures and the winners' second decode add.
#include "audio/sound.h"
#include "kit_build/build.h"
#include "kit_build/files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int FILES = 400;
constexpr std::uint32_t RATE = 44100;
constexpr std::uint32_t FRAMES = RATE / 2;

// A mono 16-bit WAV of one decaying hit: a low sine, noise or a middle tone, by file number.
std::string one_shot(int n) {
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    std::string bytes;
    auto u32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    bytes += "RIFF";
    u32(36 + FRAMES * 2);
    bytes += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(RATE);
    u32(RATE * 2);
    u16(2);
    u16(16);
    bytes += "data";
    u32(FRAMES * 2);
    const double hz = n % 3 == 0 ? 55.0 : 900.0 + 40.0 * (n % 50);
    for (std::uint32_t i = 0; i < FRAMES; ++i) {
        const double t = double(i) / RATE;
        const double x = n % 3 == 1 ? noise(random) : std::sin(2 * M_PI * hz * t);
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(20000.0 * std::exp(-8.0 * t) * x)));
    }
    return bytes;
}

class Drop {
  public:
    Drop() {
        std::string pattern = (fs::temp_directory_path() / "quillon-kit-bench-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
        for (int n = 0; n < FILES; ++n)
            std::ofstream(m_path / ("hit " + std::to_string(n) + ".wav"), std::ios::binary) << one_shot(n);
    }
    ~Drop() {
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

const Drop& drop() {
    static const Drop made;
    return made;
}

// A line of /proc/self/status in kB.
double status_kb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + key.size());
    return 0;
}

// Resets the peak resident size to the current one, so that VmHWM afterwards is this run's peak.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_decode_only(benchmark::State& state) {
    std::vector<fs::path> files = kit_build::list_dropped_files({drop().path()});
    for (auto _ : state)
        for (const fs::path& file : files)
            benchmark::DoNotOptimize(audio::decode_sound_file(file, audio::KIT_DECODE_SECONDS));
    state.counters["files"] = double(files.size());
}

void BM_build_kit(benchmark::State& state) {
    const fs::path folder = drop().path();
    double peak_mb = 0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const double resting_kb = status_kb("VmRSS");
        reset_peak();
        state.ResumeTiming();
        kit_build::KitResult result = kit_build::build_kit({folder}, seed++);
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        peak_mb = std::max(peak_mb, (status_kb("VmHWM") - resting_kb) / 1024.0);
        state.counters["kinds"] = double(result.size());
        state.ResumeTiming();
    }
    state.counters["peak_mb"] = peak_mb;
}

BENCHMARK(BM_decode_only)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_build_kit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
