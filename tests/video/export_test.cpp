#include "text/layout.h"
#include "video/job.h"
#include "video/nv12.h"
#include "video/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

// Cairo is not built with ThreadSanitizer: it recycles its objects through pools guarded by its own
// atomic operations, which the sanitizer cannot see. Races reported inside it are not ours.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libcairo.so\n";
}

namespace video {
namespace {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-video-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

VideoJob short_job() {
    VideoJob job;
    job.events = {{6, 0.0, 100, 1.0f}, {0, 0.05, 64, 0.5f}};
    job.length = 0.1; // 2 × 0.1 + 1.8 s: 60 frames
    for (std::size_t p = 0; p < 9; ++p) {
        job.slot_of[p] = 8 - p;
        job.keys[p] = U'Q';
        job.pad_names[p] = "Pad";
    }
    job.progress = std::make_shared<std::atomic<std::uint32_t>>(0);
    return job;
}

TEST(VideoExport, WritesAnMp4AndReachesFullProgress) {
    TempDir dir;
    text::FontContext fonts = text::make_font_context();
    VideoJob job = short_job();
    VideoProgress progress = job.progress;
    const auto path = export_video(std::move(job), fonts, [&] { return std::optional(dir.path); });
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir.path / "Quillon take.mp4");
    std::ifstream file(*path, std::ios::binary);
    char head[8] = {};
    file.read(head, 8);
    EXPECT_EQ(std::string(head + 4, 4), "ftyp");
    EXPECT_GT(std::filesystem::file_size(*path), 10000u);
    EXPECT_EQ(progress->load(), 1000u);
}

// A take of 2 × 30 + 1.8 s: 1854 frames.
VideoJob long_job() {
    VideoJob job = short_job();
    job.length = 30;
    return job;
}
constexpr std::uint64_t LONG_JOB_FRAMES = 1854;

// Frames in flight when an export stops: those in the job channel, those holding a buffer and each
// worker's last take are a few dozen at most. An export that went on past a failure would reach
// the long job's 1854.
constexpr std::uint64_t FRAMES_AFTER_A_FAILURE = 100;

// Counts what an export describes and what its workers start to rasterise.
struct FrameCounts {
    std::uint64_t built = 0;
    std::atomic<std::uint64_t> rendering = 0;

    ExportHooks hooks() {
        return {[this](std::uint64_t) { ++built; },
                [this](std::uint64_t) { rendering.fetch_add(1, std::memory_order_relaxed); }};
    }
};

TEST(VideoExport, UnwritablePathFailsAndLogsIt) {
    TempDir dir;
    // A plain file where the take folder should be: nothing can be written below it.
    const std::filesystem::path blocker = dir.path / "not a folder";
    std::ofstream(blocker) << "x";
    text::FontContext fonts = text::make_font_context();
    FrameCounts counts;
    testing::internal::CaptureStderr();
    const auto path = export_video(
        long_job(), fonts, [&] { return std::optional(blocker); }, counts.hooks());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(path);
    EXPECT_NE(log.find("[video] " + std::to_string(LONG_JOB_FRAMES) + " frames in "), std::string::npos)
        << log;
    EXPECT_NE(log.find(" cores: failed"), std::string::npos) << log;
    // The writer failed before its first frame: the export stops rather than describe and
    // rasterise the rest of the take for nobody.
    EXPECT_LT(counts.built, FRAMES_AFTER_A_FAILURE);
    EXPECT_LT(counts.rendering.load(), FRAMES_AFTER_A_FAILURE);
}

// An exception anywhere in an export ends it, and every thread of it, instead of leaving one
// waiting for a frame that never comes.
TEST(VideoExport, ExceptionsEndTheExport) {
    TempDir dir;
    text::FontContext fonts = text::make_font_context();
    const auto folder = [&] { return std::optional(dir.path); };
    {
        SCOPED_TRACE("a frame worker throws: the export fails as a writer failure does");
        FrameCounts counts;
        ExportHooks hooks = counts.hooks();
        hooks.frame_rendering = [&](std::uint64_t index) {
            counts.rendering.fetch_add(1, std::memory_order_relaxed);
            if (index == 3)
                throw std::runtime_error("frame 3 cannot be drawn");
        };
        testing::internal::CaptureStderr();
        const auto path = export_video(long_job(), fonts, folder, std::move(hooks));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(path);
        EXPECT_NE(log.find("frame 3 cannot be drawn"), std::string::npos) << log;
        EXPECT_NE(log.find(" cores: failed"), std::string::npos) << log;
        EXPECT_LT(counts.built, FRAMES_AFTER_A_FAILURE);
        EXPECT_LT(counts.rendering.load(), FRAMES_AFTER_A_FAILURE);
    }
    {
        SCOPED_TRACE("describing a frame throws: the exception comes out once the threads have ended");
        std::atomic<std::uint64_t> rendering = 0;
        ExportHooks hooks{[](std::uint64_t index) {
                              if (index == 5)
                                  throw std::runtime_error("frame 5 cannot be described");
                          },
                          [&](std::uint64_t) { rendering.fetch_add(1, std::memory_order_relaxed); }};
        VideoJob job = long_job();
        VideoProgress progress = job.progress;
        EXPECT_THROW(export_video(std::move(job), fonts, folder, std::move(hooks)), std::runtime_error);
        // Only the frames described before it were drawn.
        EXPECT_LE(rendering.load(), 5u);
        EXPECT_LT(progress->load(), 1000u);
    }
}

TEST(VideoExport, NoTakeFolderMeansNoVideoAndNoLine) {
    text::FontContext fonts = text::make_font_context();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(export_video(short_job(), fonts, [] { return std::optional<std::filesystem::path>(); }));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("[video]"), std::string::npos);
}

TEST(VideoFrameWorker, ReusedBuffersAreFittedToOneFrame) {
    FrameBytes longer(NV12_FRAME_BYTES + 100, 9), shorter(10, 9);
    fit_frame_buffer(longer);
    fit_frame_buffer(shorter);
    EXPECT_EQ(longer.size(), NV12_FRAME_BYTES);
    EXPECT_EQ(shorter.size(), NV12_FRAME_BYTES);
    EXPECT_EQ(shorter[10], 0);
}

} // namespace
} // namespace video
