// Saving a produced file to the chosen place: replacing, keeping the old file on a failure half
// way, saving onto the source itself.
#include "cache_fixture.h"
#include "export/copy.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace exporting;
namespace fs = std::filesystem;

namespace {

// Checks that saving replaces the target as a whole or leaves it as it was. The fixture makes a
// source of 20000 equal bytes beside an empty output folder, and each test copies it to a target
// and compares contents. Where a temporary file could be left behind, the sorted list of names in
// the output folder reveals it. Failures must come back as the system's error code, not as an
// exception.
class Copy : public export_test::CacheFixture {
  protected:
    Copy() {
        fs::create_directories(root / "out");
        source = root / "my beat.wav";
        export_test::write_bytes(source, std::string(20000, 'n'));
    }
    // The names in the output folder, so that a temporary file left behind shows.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(root / "out"))
            found.push_back(entry.path().filename().string());
        // A directory is read in no particular order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(found.begin(), found.end());
        return found;
    }
    fs::path source;
};

TEST_F(Copy, MakesANewFileOrReplacesAnOldOneKeepingItsPermissions) {
    ASSERT_TRUE(copy_file_replacing(source, root / "out" / "new.wav"));
    EXPECT_EQ(export_test::read_bytes(root / "out" / "new.wav"), std::string(20000, 'n'));

    export_test::write_bytes(root / "out" / "old.wav", "old");
    ::chmod((root / "out" / "old.wav").c_str(), 0640);
    ASSERT_TRUE(copy_file_replacing(source, root / "out" / "old.wav"));
    EXPECT_EQ(export_test::read_bytes(root / "out" / "old.wav"), std::string(20000, 'n'));
    struct stat info {};
    ::stat((root / "out" / "old.wav").c_str(), &info);
    // The mask drops the file type bits and keeps the permissions. A replacement made as a new
    // file has permissions of its own, so the old 0640 must be carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(names(), (std::vector<std::string>{"new.wav", "old.wav"}));
}

TEST_F(Copy, AFailureHalfWayLeavesTheOldFileAndNoTemporaryFile) {
    export_test::write_bytes(root / "out" / "old.wav", "old take");
    // A file-size limit below the source's size stands in for a disk that fills up during the copy.
    struct sigaction ignore {
    }, saved{};
    // Exceeding the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the copy can report.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &saved);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // 8192 is below the source's 20000 bytes, so the copy fails after some data is written. Only
    // the soft limit changes, which lets an ordinary user raise it again.
    small.rlim_cur = 8192;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for the whole process, the test runner's own output files included, so it is
    // restored before anything is checked.
    auto copied = copy_file_replacing(source, root / "out" / "old.wav");
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &saved, nullptr);

    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), std::errc::file_too_large);
    EXPECT_EQ(export_test::read_bytes(root / "out" / "old.wav"), "old take");
    EXPECT_EQ(names(), std::vector<std::string>{"old.wav"});
}

TEST_F(Copy, SavingOntoTheSourceItselfKeepsIt) {
    // Opening the target for writing in the usual way would empty the source before it was read.
    ASSERT_TRUE(copy_file_replacing(source, source));
    EXPECT_EQ(export_test::read_bytes(source), std::string(20000, 'n'));
    // Also when reached by another name.
    fs::create_symlink(source, root / "out" / "alias.wav");
    // The two paths differ as text, so comparing names is not enough to see that they are one
    // file.
    ASSERT_TRUE(copy_file_replacing(source, root / "out" / "alias.wav"));
    EXPECT_EQ(export_test::read_bytes(source), std::string(20000, 'n'));
}

TEST_F(Copy, ErrorsCarryTheSystemsReason) {
    struct Case {
        fs::path target;
        std::errc error;
    };
    fs::create_directories(root / "out" / "folder.wav");
    for (const Case& c : {Case{root / "missing" / "x.wav", std::errc::no_such_file_or_directory},
                          Case{root / "out" / "folder.wav", std::errc::is_a_directory}}) {
        auto copied = copy_file_replacing(source, c.target);
        ASSERT_FALSE(copied) << c.target;
        EXPECT_EQ(copied.error(), c.error) << c.target;
    }
    // A missing source gives the same error as a missing target folder.
    EXPECT_EQ(copy_file_replacing(root / "no source", root / "out" / "x.wav").error(),
              std::errc::no_such_file_or_directory);
}

TEST_F(Copy, AReadOnlyFileIsNotReplaced) {
    // Permission bits do not stop the superuser, so the expected refusal would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may write any file";
    export_test::write_bytes(root / "out" / "locked.wav", "locked");
    ::chmod((root / "out" / "locked.wav").c_str(), 0444);
    auto copied = copy_file_replacing(source, root / "out" / "locked.wav");
    ASSERT_FALSE(copied);
    // Renaming a file over another needs write permission on the folder, not on the file replaced.
    // The refusal therefore depends on the target's own permissions being respected.
    EXPECT_EQ(copied.error(), std::errc::permission_denied);
    EXPECT_EQ(export_test::read_bytes(root / "out" / "locked.wav"), "locked");
}

} // namespace
