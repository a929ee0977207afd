/*
 * Checks how run markers are renamed when their run is over, and what a new marker holds. Both
 * tests work on real files in a scratch folder and pass the process id in, so no other process is
 * needed.
 */
#include "crash/markers.h"
#include "crash_folder.h"

#include <gtest/gtest.h>

namespace {

// A marker moves only if its ending is a number that fits 32 bits, with at most a plus sign in
// front: 4294967295 moves, 4294967296 does not. The new name is built from the parsed number, so
// "+17" becomes "17".
TEST(Markers, StaleMarkersOfOtherRunsBecomeEndedFiles) {
    struct Case {
        const char* before;
        const char* after;
    };
    // 777 stands for the own process.
    const Case cases[] = {
        {"running-4242", "ended-4242"},
        {"running-", "running-"},
        {"running-x1", "running-x1"},
        {"running-4294967296", "running-4294967296"},
        {"running-99999999999", "running-99999999999"},
        {"running-4294967295", "ended-4294967295"},
        {"running-+17", "ended-17"},
        {"running-+", "running-+"},
        {"running--5", "running--5"},
        {"running-12 ", "running-12 "},
        {"running-777", "running-777"},
        {"panic-5.txt", "panic-5.txt"},
    };
    test_support::ScratchFolder folder("markers");
    for (const Case& c : cases)
        folder.write(c.before, "1.4.1");
    crash::move_stale_markers(folder.path(), 777);
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(c.after);
    std::ranges::sort(expected);
    EXPECT_EQ(folder.names(), expected);
    // A moved marker keeps the version of the run that ended.
    EXPECT_EQ(folder.read("ended-4242"), "1.4.1");
}

TEST(Markers, OwnMarkerHoldsTheVersionWithoutLineEnd) {
    test_support::ScratchFolder folder("own-marker");
    crash::write_running_marker(folder.path(), 31337);
    EXPECT_EQ(folder.read("running-31337"), "1.4.2");
}

} // namespace
