/*
 * Checks the text of a panic report, then the whole capture set-up. The set-up runs in death-test
 * children, because what happens at a normal exit or after std::terminate can be judged only once
 * the process is gone. Each child works in the scratch folder its parent created, and the parent
 * then lists and reads the files left there.
 */
#include "base/panic.h"
#include "crash/capture.h"
#include "crash/paths.h"
#include "crash_folder.h"

#include <cstdlib>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(PanicReport, MessageAtTheSourceLocationThenTheStack) {
    // Taken once and used for both the report and the expected text, so the line and column agree.
    std::source_location here = std::source_location::current();
    std::string text =
        crash::panic_report_text("event loop", here, "  0  quillon  +0x10\n  1  libc.so.6  +0x20");
    // The stack passed in has no final line break but the expected text does: the report must add
    // it.
    EXPECT_EQ(text, fmt::format("Quillon 1.4.2 panicked: panicked at {}:{}:{}:\nevent loop\n\n"
                                "  0  quillon  +0x10\n  1  libc.so.6  +0x20\n",
                                here.file_name(), here.line(), here.column()));
}

TEST(PanicReport, HomeIsBlankedOutOfMessageAndStack) {
    const char* old = std::getenv("HOME");
    std::string old_home = old ? old : "";
    setenv("HOME", "/home/ana", 1);
    std::string text =
        crash::panic_report_text("cannot read /home/ana/Music/kick.wav", std::source_location::current(),
                                 "  0  /home/ana/lib.so  +0x1");
    setenv("HOME", old_home.c_str(), 1);
    EXPECT_NE(text.find("\ncannot read ~/Music/kick.wav\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  0  ~/lib.so  +0x1"), std::string::npos) << text;
    EXPECT_EQ(text.find("/home/ana"), std::string::npos) << text;
}

// The whole start-up set-up in a child process: stale markers moved, the own marker written and
// removed at exit, a panic reported into the crash folder.
TEST(SetupCrashCapture, MarkersAndPanicReportInAChild) {
    test_support::ScratchFolder data("setup");
    std::filesystem::create_directories(data.path() / "Crash");
    data.write("Crash/running-4242", "1.4.1");
    // The last argument is a pattern for the child's stderr, so the panic has to show up there as
    // well as in the report file.
    EXPECT_EXIT(
        {
            crash::setup_crash_capture(data.path());
            bool marker =
                std::filesystem::exists(data.path() / "Crash" / fmt::format("running-{}", getpid()));
            bool moved = std::filesystem::exists(data.path() / "Crash" / "ended-4242");
            try {
                // The panic arrives as an exception; catching it lets the child go on to a normal
                // exit, which is what removes the run marker.
                base::panic("worker gave up");
            } catch (const base::Panic&) {
            }
            // Tells the parent what it saw, through the exit code.
            std::exit(marker && moved ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "panicked at .*worker gave up");
    std::vector<std::string> names = data.names();
    std::vector<std::string> crash_names;
    for (const auto& entry : std::filesystem::directory_iterator(data.path() / "Crash"))
        crash_names.push_back(entry.path().filename().string());
    // The directory is listed in no fixed order; sorted, ended- comes before panic-.
    std::ranges::sort(crash_names);
    ASSERT_EQ(crash_names.size(), 2u) << "the run marker outlived the exit";
    EXPECT_EQ(crash_names[0], "ended-4242");
    EXPECT_TRUE(crash_names[1].starts_with("panic-")) << crash_names[1];
    std::string report = data.read("Crash/" + crash_names[1]);
    EXPECT_TRUE(report.starts_with("Quillon 1.4.2 panicked: panicked at ")) << report;
    EXPECT_NE(report.find(":\nworker gave up\n\n  0  quillon  +0x"), std::string::npos) << report;
}

TEST(SetupCrashCapture, UncaughtExceptionIsReportedAsAPanic) {
    test_support::ScratchFolder data("terminate");
    // The empty pattern accepts any stderr; only the death by SIGABRT counts here.
    EXPECT_EXIT(
        {
            crash::setup_crash_capture(data.path());
            // An exception leaving a thread's body that nothing catches ends in std::terminate.
            std::thread([] { throw std::runtime_error("nobody caught me"); }).join();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data.path() / "Crash"))
        names.push_back(entry.path().filename().string());
    // A fault- file would sort in front of panic-, so the checks below would notice one by its
    // name as well as by the count.
    std::ranges::sort(names);
    // The abort that follows adds no fault report; the marker stays, as after any crash.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].starts_with("panic-"));
    EXPECT_TRUE(names[1].starts_with("running-"));
    EXPECT_NE(data.read("Crash/" + names[0]).find(":\nuncaught exception: nobody caught me\n"),
              std::string::npos);
}

} // namespace
