// The video export of a one-bar take at 120 BPM (174 frames), beside a bare ffmpeg libx264 encode
// of the same NV12 frames and sound at the same settings and encoder threads, measured in the same
// run: the encoder is the floor and everything else runs beside it. Also rasterising and converting
// one frame on one worker, and the peak memory of a 60 s take's export above the resting size.
#include "platform/spawn.h"
#include "render/rasterise.h"
#include "square/square.h"
#include "support/noise_kit.h"
#include "text/layout.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder of the benchmark's own; the take folders and the dumped frames go there.
struct Scratch {
    Scratch() : root(fs::temp_directory_path() / ("quillon-video-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(root);
    }
    ~Scratch() { fs::remove_all(root); }
    fs::path fresh_folder() {
        fs::path folder = root / ("take-" + std::to_string(next++));
        fs::create_directories(folder);
        return folder;
    }
    fs::path root;
    int next = 0;
};
Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// A take of `seconds` with a hit every eighth note at 120 BPM, the pads in turn.
video::VideoJob take_job(double seconds) {
    video::VideoJob job;
    const auto hits = std::size_t(seconds * 4);
    for (std::size_t i = 0; i < hits; ++i)
        job.events.push_back({i % 9, double(i) * 0.25, i % 3 ? 100 : 64, i % 3 ? 1.0f : 0.5f});
    job.length = seconds;
    job.sounds = bench_support::noise_kit();
    const char* names[9] = {"808", "Shaker", "Crash", "Hat", "Open hat", "Rim", "Kick", "Snare", "Clap"};
    const char32_t keys[9] = {U'Q', U'W', U'E', U'A', U'S', U'D', U'Z', U'X', U'C'};
    for (std::size_t p = 0; p < 9; ++p) {
        job.slot_of[p] = p;
        job.keys[p] = keys[p];
        job.pad_names[p] = names[p];
    }
    job.volume = 0.7f;
    job.progress = std::make_shared<std::atomic<std::uint32_t>>(0);
    return job;
}

// Every frame's display list of the one-bar take, built as the export builds them.
struct TakeFrames {
    video::VideoJob job = take_job(2.0);
    text::FontContext fonts = text::make_font_context();
    std::vector<draw::DisplayList> lists;
    TakeFrames() {
        const auto mix = video::video_mix_events(job.events, job.length);
        auto icon = video::decode_end_card_icon();
        video::VideoFrames frames{job,
                                  fonts,
                                  video::replay_hits(mix),
                                  job.length,
                                  square::new_square_state(video::REPLAY_TIME_BASE_MS, 1),
                                  icon ? video::end_card_image(*icon) : nullptr};
        const std::int64_t n = video::video_frame_count(video::video_total_seconds(job.length));
        for (std::int64_t k = 0; k < n; ++k)
            lists.push_back(frames.build(k));
    }
};
TakeFrames& take_frames() {
    static TakeFrames instance;
    return instance;
}

// The one-bar take's NV12 frames and 16-bit sound, dumped once for the bare encode.
struct Dump {
    fs::path frames = scratch().root / "frames.nv12";
    fs::path sound = scratch().root / "sound.s16";
    Dump() {
        TakeFrames& t = take_frames();
        const video::VideoLut lut = video::make_video_lut();
        std::ofstream out(frames, std::ios::binary);
        video::FrameBytes nv12;
        video::FrameCanvas canvas;
        for (const draw::DisplayList& list : t.lists) {
            video::render_frame_nv12(list, canvas, lut, nv12);
            out.write(reinterpret_cast<const char*>(nv12.data()), std::streamsize(nv12.size()));
        }
        const double total = video::video_total_seconds(t.job.length);
        const auto mix = video::video_mix_events(t.job.events, t.job.length);
        audio::Mixdown m = audio::mixdown_take(mix, total, t.job.sounds, t.job.volume, 48000.0);
        video::fade_out(m.left, m.right);
        std::vector<std::int16_t> pcm;
        for (std::size_t i = 0; i < m.left.size(); ++i) {
            pcm.push_back(video::to_pcm16(m.left[i]));
            pcm.push_back(video::to_pcm16(m.right[i]));
        }
        std::ofstream(sound, std::ios::binary)
            .write(reinterpret_cast<const char*>(pcm.data()), std::streamsize(pcm.size() * 2));
    }
};

// ffmpeg's arguments for the bare encode: the dumped frames and sound with the writer's settings
// and x264 threads.
std::vector<std::string> bare_encode_arguments(const Dump& dump, const fs::path& out) {
    std::vector<std::string> args;
    const auto add = [&](std::string_view words) {
        for (std::size_t at = 0; at < words.size();) {
            const std::size_t end = std::min(words.find(' ', at), words.size());
            args.emplace_back(words.substr(at, end - at));
            at = end + 1;
        }
    };
    add("-v error -y -f rawvideo -pix_fmt nv12 -s 1080x1920 -framerate 30 -i");
    args.push_back(dump.frames.string());
    add("-f s16le -ar 48000 -ac 2 -i");
    args.push_back(dump.sound.string());
    add("-c:v libx264 -threads");
    args.push_back(std::to_string(video::x264_threads()));
    add("-preset");
    args.push_back(video::X264_PRESET);
    add("-profile:v high -b:v 10M -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv");
    add("-c:a aac -b:a 192k -f mp4");
    args.push_back(out.string());
    return args;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The whole export of the one-bar take and the bare ffmpeg encode of its frames, in turns, so
// that both meet the same load on a shared machine. The iteration time is the export's; the
// counters give the medians of both and of the ratio export / bare over the pairs.
void BM_ExportVersusBareEncode(benchmark::State& state) {
    static Dump dump;
    text::FontContext fonts = text::make_font_context();
    const video::VideoJob job = take_job(2.0);
    const std::vector<std::string> bare = bare_encode_arguments(dump, scratch().root / "bare.mp4");
    std::vector<double> exports, bares, ratios;
    for (auto _ : state) {
        const fs::path folder = scratch().fresh_folder();
        const auto started = std::chrono::steady_clock::now();
        auto path = video::export_video(job, fonts, [&] { return std::optional(folder); });
        const double export_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!path)
            state.SkipWithError("the export failed");
        state.SetIterationTime(export_s);
        state.PauseTiming();
        fs::remove_all(folder);
        const auto bare_started = std::chrono::steady_clock::now();
        auto status = platform::run_program_and_wait("ffmpeg", bare);
        const double bare_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - bare_started).count();
        if (!status || *status != 0)
            state.SkipWithError("ffmpeg failed");
        exports.push_back(export_s * 1000);
        bares.push_back(bare_s * 1000);
        ratios.push_back(export_s / bare_s);
        state.ResumeTiming();
    }
    state.counters["export_ms"] = median(exports);
    state.counters["bare_ffmpeg_ms"] = median(bares);
    state.counters["ratio"] = median(ratios);
    // The largest resident size of any program this benchmark started and reaped: ffmpeg's.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    state.counters["ffmpeg_peak_MiB"] = double(children.ru_maxrss) / 1024;
}

// One worker's share of a frame: rasterising at 1080 × 1920 and converting to NV12, over every
// frame of the take in turn (take frames and end cards alike).
void BM_RasteriseAndConvertFrame(benchmark::State& state) {
    TakeFrames& t = take_frames();
    const video::VideoLut lut = video::make_video_lut();
    video::FrameBytes nv12;
    video::FrameCanvas canvas;
    std::size_t k = 0;
    for (auto _ : state) {
        video::render_frame_nv12(t.lists[k], canvas, lut, nv12);
        benchmark::DoNotOptimize(nv12.data());
        k = (k + 1) % t.lists.size();
    }
}

// Resident memory now, bytes.
std::size_t resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

// The export of a 60 s take (121.8 s of video), with the resident memory sampled every 2 ms: the
// counter is its peak above what the process held just before, in MiB.
void BM_Export60sPeakMemory(benchmark::State& state) {
    text::FontContext fonts = text::make_font_context();
    double peak_mib = 0;
    for (auto _ : state) {
        video::VideoJob job = take_job(60.0);
        const fs::path folder = scratch().fresh_folder();
        const std::size_t before = resident_bytes();
        std::atomic<bool> done{false};
        std::atomic<std::size_t> peak{before};
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak.load(), resident_bytes());
                std::this_thread::sleep_for(2ms);
            }
        });
        auto path = video::export_video(std::move(job), fonts, [&] { return std::optional(folder); });
        done = true;
        sampler.join();
        if (!path)
            state.SkipWithError("the export failed");
        peak_mib = std::max(peak_mib, double(peak.load() - before) / (1 << 20));
        fs::remove_all(folder);
    }
    state.counters["peak_MiB_above_rest"] = peak_mib;
}

} // namespace

BENCHMARK(BM_ExportVersusBareEncode)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_RasteriseAndConvertFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export60sPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
