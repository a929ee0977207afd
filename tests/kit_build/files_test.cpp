// The walk of a drop: which files are listed, in which order, and that odd folders end.
#include "kit_build/files.h"
#include "kit_build/sound_files.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kit_build_test::TempFolder;
using Paths = std::vector<fs::path>;

std::string numbered(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "n%03d.wav", n);
    return name;
}

// Runs the walk on its own thread; a walk that does not end within 2 s fails the test and ends the
// test program, which would otherwise wait for ever.
Paths list_within_two_seconds(const Paths& dropped) {
    auto promise = std::make_shared<std::promise<Paths>>();
    std::future<Paths> listed = promise->get_future();
    std::thread([promise, dropped] { promise->set_value(kit_build::list_dropped_files(dropped)); }).detach();
    if (listed.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
        ADD_FAILURE() << "the walk did not end";
        std::_Exit(1);
    }
    return listed.get();
}

TEST(KitFiles, AddAudioFile) {
    struct Case {
        const char* path;
        bool listed;
    };
    const Case cases[] = {
        {"/x/kick.wav", true},      {"/x/Kick.WAV", true}, {"/x/a.b.Flac", true},  {"/x/snare.aifc", true},
        {"/x/.kick.wav", false},    {"/x/.wav", false},    {"/x/wav", false},      {"/x/kick.ogg", false},
        {"/x/kick.wav.txt", false}, {"/x/kick.", false},   {"/x/notes.md", false},
    };
    for (const Case& c : cases) {
        Paths list;
        kit_build::add_audio_file(c.path, list);
        EXPECT_EQ(list.size(), c.listed ? 1u : 0u) << c.path;
    }
    Paths full(kit_build::KIT_MAX_FILES, "/x/a.wav");
    kit_build::add_audio_file("/x/b.wav", full);
    EXPECT_EQ(full.size(), kit_build::KIT_MAX_FILES);
}

// 1000 files: the first 400 in path order, component by component ("a/..." before "a-1.wav",
// although "-" sorts before "/" in plain text); names starting with a dot are never listed.
TEST(KitFiles, AThousandFilesGiveTheFirstFourHundredInPathOrder) {
    TempFolder folder;
    const fs::path drop = folder.path() / "drop";
    for (int i = 299; i >= 0; --i)
        folder.text(fs::path("drop/a") / numbered(i), "");
    folder.text("drop/a-1.wav", "");
    for (int i = 0; i < 699; ++i)
        folder.text(fs::path("drop/b") / numbered(i), "");
    folder.text("drop/.hidden.wav", "");
    folder.text("drop/.a/kick.wav", "");
    folder.text("drop/a/.kick.wav", "");
    folder.text("drop/a/readme.txt", "");

    const Paths listed = kit_build::list_dropped_files({drop});
    Paths expected;
    for (int i = 0; i < 300; ++i)
        expected.push_back(drop / "a" / numbered(i));
    expected.push_back(drop / "a-1.wav");
    for (int i = 0; i < 99; ++i)
        expected.push_back(drop / "b" / numbered(i));
    EXPECT_EQ(listed, expected);
}

// Several dropped paths share one list: folders walked, files added, missing paths skipped.
TEST(KitFiles, DroppedPathsShareOneList) {
    TempFolder folder;
    const fs::path one = folder.text("one.wav", "");
    folder.text("more/two.wav", "");
    folder.text("more/three.txt", "");
    const Paths listed = kit_build::list_dropped_files(
        {folder.path() / "gone.wav", one, folder.path() / "more", folder.text("notes.txt")});
    EXPECT_EQ(listed, (Paths{one, folder.path() / "more" / "two.wav"}));
}

// Links back to the folder itself and to its parent are walked once; a FIFO named like a sound is
// listed by its name (reading it is the sorting's business) and never opened.
TEST(KitFiles, LinkLoopsAndFifosEnd) {
    TempFolder folder;
    const fs::path drop = folder.path() / "drop";
    folder.text("drop/kick.wav", "");
    folder.text("other.wav", "");
    fs::create_directory_symlink(".", drop / "a");
    fs::create_directory_symlink("..", drop / "b");
    ASSERT_EQ(mkfifo((drop / "snare.wav").c_str(), 0600), 0);

    const Paths listed = list_within_two_seconds({drop});
    EXPECT_EQ(listed, (Paths{drop / "b" / "other.wav", drop / "kick.wav", drop / "snare.wav"}));
}

// A folder that cannot be read is skipped; the rest of the walk goes on. Root reads every folder,
// so then the walk runs in a child process as the unprivileged user "nobody".
TEST(KitFiles, AnUnreadableFolderIsSkipped) {
    TempFolder folder;
    const fs::path drop = folder.path() / "drop";
    folder.text("drop/a/kick.wav", "");
    folder.text("drop/locked/snare.wav", "");
    folder.text("drop/z.wav", "");
    for (const fs::path& p : {folder.path(), drop, drop / "a"})
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(drop / "locked", fs::perms::none);
    // The folder is opened again for the clean-up, whatever happens below.
    struct Unlock {
        fs::path path;
        ~Unlock() { fs::permissions(path, fs::perms::owner_all); }
    } unlock{drop / "locked"};
    const Paths expected = {drop / "a" / "kick.wav", drop / "z.wav"};

    if (geteuid() != 0) {
        EXPECT_EQ(kit_build::list_dropped_files({drop}), expected);
        return;
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            std::_Exit(2);
        std::_Exit(kit_build::list_dropped_files({drop}) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the walk listed other files; 2: could not become nobody";
}

} // namespace
