#include "text/layout.h"
#include "video/job.h"
#include "video/nv12.h"
#include "video/worker.h"

#include <gtest/gtest.h>

#include <fstream>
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

TEST(VideoExport, UnwritablePathFailsAndLogsIt) {
    TempDir dir;
    // A plain file where the take folder should be: nothing can be written below it.
    const std::filesystem::path blocker = dir.path / "not a folder";
    std::ofstream(blocker) << "x";
    text::FontContext fonts = text::make_font_context();
    testing::internal::CaptureStderr();
    const auto path = export_video(short_job(), fonts, [&] { return std::optional(blocker); });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(path);
    EXPECT_NE(log.find(" cores: failed"), std::string::npos) << log;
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
