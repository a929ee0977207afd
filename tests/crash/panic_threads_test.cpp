/*
 * Lets two threads write panic reports at the same moment, over and over, and checks after each
 * round that the shared file holds exactly one of them in full.
 */
#include "crash/capture.h"
#include "crash/paths.h"
#include "crash_folder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// Two threads that panic at once write the same file; it must end up holding one whole report.
TEST(PanicThreads, TwoPanicsAtOnceDoNotInterleave) {
    test_support::ScratchFolder folder("panic-threads");
    crash::set_crash_dir(folder.path());
    // The folder is one setting for the whole process; if another is in force, the reports would
    // land elsewhere and the test would prove nothing.
    ASSERT_EQ(crash::crash_dir(), folder.path()) << "the crash folder was set before this test";
    // Long messages make it likelier that the two writes overlap.
    const std::string long_a(20000, 'a');
    const std::string long_b(20000, 'b');
    const auto where = std::source_location::current();
    const std::string file = fmt::format("panic-{}.txt", getpid());
    for (int round = 0; round < 20; ++round) {
        std::thread first([&] { crash::write_panic_report(long_a, where); });
        std::thread second([&] { crash::write_panic_report(long_b, where); });
        first.join();
        second.join();
        std::string text = folder.read(file);
        // Whole means all 20000 letters of one message and no run of eleven of the other's; single
        // letters also occur in the surrounding text.
        bool whole_a = text.find(long_a) != std::string::npos &&
                       text.find('b' + std::string(10, 'b')) == std::string::npos;
        bool whole_b = text.find(long_b) != std::string::npos &&
                       text.find('a' + std::string(10, 'a')) == std::string::npos;
        ASSERT_TRUE(whole_a || whole_b) << "round " << round;
        // Index 30 lies behind the first title's "panicked:".
        ASSERT_EQ(text.find("panicked:", 30), std::string::npos) << "two reports in one file";
    }
}

} // namespace
