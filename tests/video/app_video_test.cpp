/*
 * Runs the app's video export from request to result, without a window. A test asks for the video,
 * which starts an export on another thread; its end is posted back as a task, and run_export_end
 * runs that task on the test's thread, where the model is updated. The fixture gives each test a
 * ready take, a cache folder of its own and a save dialog that notes the name it was offered and
 * then cancels. The tests follow the busy flag, the pending save and the cached file with its take
 * version through success, failure and outdated results.
 */
#include "app/app.h"
#include "app/fakes.h"
#include "app/take_files.h"
#include "app/video.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Cairo is not built with ThreadSanitizer: it recycles its objects through pools guarded by its own
// atomic operations, which the sanitizer cannot see. Races reported inside it are not ours.
extern "C" const char* __tsan_default_suppressions() {
    // One suppression per line, as type and pattern.
    return "race:libcairo.so\n";
}

class VideoAppTest : public ::testing::Test {
  protected:
    VideoAppTest() : app(app::app_new(model::Model{}, app::Proxy(loop.shared_waker))) {
        // Together with the process id, the counter gives every test in this program a folder of
        // its own.
        static int counter = 0;
        root = std::filesystem::temp_directory_path() /
               ("quillon-video-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root / "cache");
        std::filesystem::permissions(root / "cache", std::filesystem::perms::owner_all);
        const char* cache = std::getenv("XDG_CACHE_HOME");
        // Kept as an optional, so that a variable that was not set can be told from one set to
        // nothing when it is put back.
        old_cache = cache ? std::optional<std::string>(cache) : std::nullopt;
        // Set before any export starts, so that its files land in the test's folder.
        setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);

        model::Model& m = app.model;
        m.record_state = model::RecordState::TakeReady;
        // One hit in a loop of 0.05 s keeps the real export short.
        m.take_events = {{4, 0.0, 100, 1.0f}};
        m.loop_length = 0.05;
        // A cached video counts as current only while its version equals this one.
        m.take_version = 3;
        saves.clear();
        // The replaced dialog is held in state that outlives the fixture and captures this, so the
        // destructor has to put the default back.
        app::take_file_system().save_dialog = [this](const platform::SaveDialogSpec& request) {
            saves.push_back(request.default_name);
            return std::optional<std::filesystem::path>(); // cancelled
        };
    }
    ~VideoAppTest() override {
        app::take_file_system() = app::TakeFileSystem{};
        if (old_cache)
            setenv("XDG_CACHE_HOME", old_cache->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        std::filesystem::remove_all(root);
    }

    // Waits for the export's posted end and runs it on this (the UI) thread.
    bool run_export_end() {
        // Generous, because a real video may be encoded on a slow or instrumented build; a normal
        // run returns as soon as the end is posted.
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (app::UserEvent& event : app.proxy.take_posted())
                if (auto* task = std::get_if<app::TaskEvent>(&event)) {
                    // The task changes the model, and until it runs the app still counts as busy,
                    // even if the export's thread has finished.
                    task->task.run(app, loop);
                    return true;
                }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The contents are not a real video; the tests that use it need just a plain file at that
    // path.
    std::filesystem::path existing_file(const std::string& name) {
        std::filesystem::path path = root / name;
        std::ofstream(path) << "mp4";
        return path;
    }

    // Declared before app, which is constructed with this loop's waker: members are made in the
    // order they are declared and destroyed in reverse.
    fakes::Loop loop;
    app::App app;
    std::filesystem::path root;
    std::optional<std::string> old_cache;
    std::vector<std::string> saves;
};

TEST_F(VideoAppTest, RemovedCachedFileIsMadeAgain) {
    model::Model& m = app.model;
    const std::filesystem::path gone = root / "removed" / "Quillon take.mp4";
    m.video_file = gone;
    // The version matches, so the missing file is the one thing that makes the cache unusable.
    m.video_file_version = m.take_version;

    // The call returns nothing yet, but it starts the export, as the busy flag shows next.
    EXPECT_FALSE(app::prepare_video_file(app)) << "a dead path is never offered";
    EXPECT_TRUE(m.video_busy);
    EXPECT_FALSE(app::prepare_video_file(app)) << "one export at a time";
    ASSERT_TRUE(run_export_end());
    EXPECT_FALSE(m.video_busy);
    ASSERT_TRUE(m.video_file);
    EXPECT_NE(*m.video_file, gone);
    EXPECT_TRUE(std::filesystem::is_regular_file(*m.video_file));
    EXPECT_EQ(m.video_file->filename(), "Quillon take.mp4");
    // The progress counter ends at 1000 when an export succeeds.
    EXPECT_EQ(m.video_progress->load(), 1000u);
    // Now cached: the same file again, and no export.
    EXPECT_EQ(app::prepare_video_file(app), m.video_file);
    EXPECT_FALSE(m.video_busy);
}

TEST_F(VideoAppTest, FailedExportClearsBusyAndThePendingSave) {
    // A plain file where the private cache folder should be: no take folder can be made.
    setenv("XDG_CACHE_HOME", existing_file("not a folder").c_str(), 1);
    model::Model& m = app.model;
    EXPECT_FALSE(app::prepare_video_file(app));
    // Asked for while the export runs, so the save is only noted as pending and no dialog opens.
    app::save_take_as(app, app::TakeKind::Video);
    EXPECT_TRUE(m.video_save_pending);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(run_export_end());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[video] not made"), std::string::npos);
    EXPECT_FALSE(m.video_busy);
    EXPECT_FALSE(m.video_save_pending);
    EXPECT_FALSE(m.video_file);
    // The pending save was dropped without ever asking for a file name.
    EXPECT_TRUE(saves.empty());
}

// However the export fails on its thread, the UI thread hears of it: video_busy is cleared, the
// save asked for meanwhile is dropped and the failure is logged.
TEST_F(VideoAppTest, ExportThatThrowsOrCannotWriteEndsAsAFailure) {
    struct Case {
        const char* name;
        // Stands in for the step that makes the take folder, so that each case can fail at a
        // chosen point.
        std::function<std::optional<std::filesystem::path>()> make_take_folder;
        const char* logged;
    };
    const std::filesystem::path blocker = existing_file("not a folder");
    const Case cases[] = {
        {"the export throws",
         []() -> std::optional<std::filesystem::path> { throw std::runtime_error("no take folder today"); },
         "no take folder today"},
        // A plain file where the take folder should be: the writer cannot open its file below it.
        {"the writer cannot start", [&] { return std::optional(blocker); }, " cores: failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Model& m = app.model;
        saves.clear();
        // Capture begins before the export does, so that messages from its thread are caught as
        // well.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(app::prepare_video_file(app, c.make_take_folder));
        EXPECT_TRUE(m.video_busy);
        app::save_take_as(app, app::TakeKind::Video);
        EXPECT_TRUE(m.video_save_pending);
        // The result is kept and checked after the capture has ended. An assertion that returned
        // first would leave stderr captured for the tests that follow.
        const bool ended = run_export_end();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(ended);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("[video] not made"), std::string::npos) << log;
        EXPECT_FALSE(m.video_busy);
        EXPECT_FALSE(m.video_save_pending);
        EXPECT_FALSE(m.video_file);
        EXPECT_TRUE(saves.empty());
    }
}

TEST_F(VideoAppTest, PendingSaveOpensTheDialogForTheCurrentTakeOnly) {
    struct Case {
        std::uint64_t result_version;
        bool cached;
        std::size_t dialogs;
    };
    // The fixture's take has version 3. A result for version 3 is cached and opens one dialog; a
    // result for version 2 belongs to an older take, so it is neither cached nor offered.
    const Case cases[] = {{3, true, 1}, {2, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result_version);
        model::Model& m = app.model;
        // Sets up by hand the state of an export under way with a save waiting, so that its end
        // can be delivered directly, without a thread.
        m.video_file.reset();
        m.video_busy = true;
        m.video_save_pending = true;
        saves.clear();
        app::on_video_done({existing_file("made.mp4"), c.result_version}, app);
        EXPECT_FALSE(m.video_busy);
        EXPECT_FALSE(m.video_save_pending);
        EXPECT_EQ(m.video_file.has_value(), c.cached);
        ASSERT_EQ(saves.size(), c.dialogs);
        if (c.dialogs) {
            // The dialog is offered the file's name without its extension.
            EXPECT_EQ(saves[0], "made");
        }
    }
}

TEST_F(VideoAppTest, StaleCacheIsNeverReturned) {
    model::Model& m = app.model;
    m.video_file = existing_file("old.mp4");
    // The file exists this time, and only its version, 2 against the take's 3, rules it out.
    m.video_file_version = 2;
    m.record_state = model::RecordState::Recording; // no ready take: nothing starts either
    EXPECT_FALSE(app::prepare_video_file(app));
    EXPECT_FALSE(m.video_busy);
}

TEST_F(VideoAppTest, JobCopiesTheTakeAndItsLength) {
    model::Model& m = app.model;
    // The second hit falls at 2.0, exactly where the loop ends. The job's length becomes 2.05 so
    // that this hit still has time to be seen and heard.
    m.take_events = {{1, 0.5, 90, 0.8f}, {2, 2.0, 100, 1.0f}};
    m.loop_length = 2.0;
    m.volume = 0.25;
    m.slot_of = {8, 7, 6, 5, 4, 3, 2, 1, 0};
    const video::VideoJob job = app::make_video_job(app);
    EXPECT_EQ(job.events, m.take_events);
    EXPECT_DOUBLE_EQ(job.length, 2.05) << "a hit at the loop's end stretches it";
    EXPECT_FLOAT_EQ(job.volume, 0.25f);
    EXPECT_EQ(job.slot_of, m.slot_of);
    EXPECT_EQ(job.take_version, 3u);
    // The job shares the model's progress counter rather than having its own, so progress made by
    // the export can be read from the model.
    EXPECT_EQ(job.progress, m.video_progress);
}

} // namespace
